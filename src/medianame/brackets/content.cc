#include "medianame/brackets/content.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "medianame/chars.h"
#include "medianame/pattern.h"
#include "medianame/tokenize/tokenize.h"

namespace medianame::brackets {
namespace {
namespace content_cc {

struct ContentPatterns {
  Pattern site{R"((?i)(?:www\.|[a-z0-9-]+\.(?:com|net|org|cn|cc|me|tv|info)))"};
  Pattern site_address{R"((?i)^[a-z0-9-]+(?:\.[a-z0-9-]+)*\.(?:com|net|org|cn|cc|me|tv|info)$)"};
  Pattern group_part{R"((?i)^[a-z0-9][a-z0-9_-]{1,}$)"};
  // A restoration of the picture ("4k超高清修复"), lower-cased.
  Pattern restoration{R"(^(?:[248]k|(?:480|576|720|1080|2160|4320)p)?(?:超高清|高清|蓝光)?(?:修复|重制)版?$)"};
  Pattern roman_sequel{
      R"(^(?:III|IV|VI|VII|VIII|IX|XII|XIII|XIV|XV|XVI|XVII|XVIII|XIX|XX|XXI|XXII|XXIII|XXIV|XXV|XXVI|XXVII|XXVIII|XXIX|XXX)$)"};
};

const ContentPatterns& Patterns() {
  static const ContentPatterns* patterns = new ContentPatterns;
  return *patterns;
}

// The whole words of a metadata token: pack labels, release words.
constexpr auto kMetadataWords = std::to_array<std::string_view>(
    {"2k",      "4k",      "8k",   "uhd",   "fhd",     "hd1080p", "hd720p",  "hdrip", "webdl",  "web-dl", "webrip",
     "bluray",  "blu-ray", "bd",   "bdrip", "bdremux", "dvd",     "dvdrip",  "remux", "hdtv",   "itunes", "nf",
     "netflix", "amzn",    "dsnp", "hulu",  "hbo",     "max",     "x264",    "x265",  "h264",   "h265",   "hevc",
     "av1",     "avc",     "vc1",  "vc-1",  "hi10p",   "ma10p",   "10bit",   "8bit",  "hdr10",  "hdr10+", "dv",
     "dolby",   "vision",  "aac",  "ac3",   "eac3",    "ddp",     "dd",      "dts",   "truehd", "flac",   "opus",
     "atmos",   "ma",      "5.1",  "7.1",   "2.0",     "mkv",     "mp4",     "avi",   "mov",    "m4v",    "ts",
     "m2ts",    "wmv",     "webm", "rmvb",  "gb",      "big5",    "gb_big5", "chs",   "cht",    "jpn",    "eng",
     "multi",   "batch",   "简体", "繁体",  "繁體",    "簡體",    "简繁",    "繁简",  "简日",   "繁日"});

// The words sorted for a binary search, and per first byte the lengths of
// the words that open with it (bit n: a word of n bytes), which rule out
// most texts before the search.
struct MetadataWordTable {
  MetadataWordTable() : sorted(kMetadataWords) {
    std::sort(sorted.begin(), sorted.end());
    for (std::string_view w : sorted) lengths[static_cast<unsigned char>(w[0])] |= uint32_t{1} << w.size();
  }
  bool Has(std::string_view t) const {
    return !t.empty() && t.size() < 32 && ((lengths[static_cast<unsigned char>(t[0])] >> t.size()) & 1) &&
           std::binary_search(sorted.begin(), sorted.end(), t);
  }
  std::array<std::string_view, kMetadataWords.size()> sorted;
  std::array<uint32_t, 256> lengths{};
};

const MetadataWordTable& MetadataWords() {
  static const MetadataWordTable table;
  return table;
}

// Words that make a token metadata wherever they stand in it.
constexpr auto kMetadataInfixes = std::to_array<std::string_view>(
    {"字幕",     "中字",   "双字",       "音轨",       "双语",   "配音",     "官中",   "简中",   "繁中", "特效",
     "内封",     "内嵌",   "外挂",       "压制",       "字幕组", "剧集网",   "发布",   "无水印", "合集", "全集",
     "complete", "加长版", "导演剪辑版", "导演剪切版", "剧场版", "未分级版", "特别版", "修复版"});

// The infixes an ASCII text may hold: those that open with an ASCII byte.
constexpr auto kAsciiMetadataInfixes = [] {
  constexpr size_t n = std::count_if(kMetadataInfixes.begin(), kMetadataInfixes.end(),
                                     [](std::string_view w) { return static_cast<unsigned char>(w[0]) < 0x80; });
  std::array<std::string_view, n> out{};
  size_t k = 0;
  for (std::string_view w : kMetadataInfixes) {
    if (static_cast<unsigned char>(w[0]) < 0x80) out[k++] = w;
  }
  return out;
}();

// The special words a metadata token may be, alone or numbered up to 9999.
constexpr auto kNumberedSpecials = std::to_array<std::string_view>({"ova", "oad", "sp", "ncop", "nced", "op", "ed"});

constexpr std::array<std::string_view, 10> kKnownGroups = {
    "mgrp", "mgrt", "txxz", "hysub", "popgo", "mabors", "coalgirls", "vcb-studio", "lilith-raws", "philosophy-raws"};

constexpr std::array<std::string_view, 9> kSubtitleLabels = {"国日",   "国粤",     "国英",     "简英",      "繁英",
                                                             "简繁英", "中文字幕", "国语配音", "简繁英字幕"};

template <size_t N>
bool InList(const std::array<std::string_view, N>& list, std::string_view text) {
  for (std::string_view word : list) {
    if (word == text) return true;
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of ASCII digits the text opens with.
size_t LeadingDigits(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  return n;
}

// A blank of the pattern syntax: space, tab, line feed, form feed, return.
bool IsPatternBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view SkipBlanks(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsPatternBlank(text[n])) ++n;
  return text.substr(n);
}

// The lowered text as the case-blind word lists see it: long s and the
// Kelvin sign, which fold onto s and k without lowering to them, written as
// s and k (in *scratch when the text holds either).
std::string_view CaseFolded(std::string_view lowered, std::string* scratch) {
  if (lowered.find('\xC5') == std::string_view::npos && lowered.find('\xE2') == std::string_view::npos) return lowered;
  scratch->clear();
  for (size_t at = 0; at < lowered.size();) {
    const std::string_view rest = lowered.substr(at);
    if (rest.starts_with("\xC5\xBF") || rest.starts_with("\xE2\x84\xAA")) {
      scratch->push_back(rest[0] == '\xC5' ? 's' : 'k');
      at += rest[0] == '\xC5' ? 2 : 3;
    } else {
      scratch->push_back(rest[0]);
      ++at;
    }
  }
  return *scratch;
}

// 1080p, 1920x1080, a checksum, 01-12 or 01 ~ 12, NCOP01, 全24集.
bool IsMetadataShape(std::string_view t) {
  if (t.empty()) return false;
  const size_t lead = LeadingDigits(t);
  if (lead >= 1 && lead <= 4) {
    const std::string_view rest = t.substr(lead);
    if (lead >= 3 && (rest == "p" || (rest.starts_with('x') && IsAsciiNumber(rest.substr(1), 3, 4)))) return true;
    const std::string_view dash = SkipBlanks(rest);
    if (!dash.empty() && (dash[0] == '-' || dash[0] == '~') && IsAsciiNumber(SkipBlanks(dash.substr(1)), 1, 4)) {
      return true;
    }
  }
  if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); })) {
    return true;
  }
  // The special words open with o, s, n or e.
  if (t[0] == 'o' || t[0] == 's' || t[0] == 'n' || t[0] == 'e') {
    for (std::string_view special : kNumberedSpecials) {
      if (t.starts_with(special) && IsAsciiNumber(t.substr(special.size()), 0, 4)) return true;
    }
    return false;
  }
  constexpr std::string_view kWhole = "全";
  if (!t.starts_with(kWhole)) return false;
  const std::string_view rest = t.substr(kWhole.size());
  const size_t n = LeadingDigits(rest);
  return n >= 1 && n <= 4 && (rest.substr(n) == "季" || rest.substr(n) == "集");
}

// A lowered token that is a pack label, release word, special word or
// number range, or holds a Chinese metadata word.
bool IsMetadataWord(std::string_view lowered) {
  // Only a text with a byte past ASCII can hold a character to fold or a
  // word of CJK bytes.
  const bool high =
      std::any_of(lowered.begin(), lowered.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  std::string scratch;
  const std::string_view t = high ? CaseFolded(lowered, &scratch) : lowered;
  if (MetadataWords().Has(t) || IsMetadataShape(t)) return true;
  auto holds = [&](std::string_view word) { return word.size() <= t.size() && t.find(word) != std::string_view::npos; };
  return high ? std::any_of(kMetadataInfixes.begin(), kMetadataInfixes.end(), holds)
              : std::any_of(kAsciiMetadataInfixes.begin(), kAsciiMetadataInfixes.end(), holds);
}

// "Leopard-Raws", "X Subs", "Some Studio", "Some Fansub": a group word that
// ends the lowered text, alone or after a blank, dash or underscore (a
// fansub word only after a blank).
bool HasGroupSuffix(std::string_view lowered) {
  std::string scratch;
  const std::string_view t = CaseFolded(lowered, &scratch);
  auto opens_word = [&](size_t at) {
    return at == 0 || IsPatternBlank(t[at - 1]) || t[at - 1] == '-' || t[at - 1] == '_';
  };
  if (t.ends_with("studio")) return opens_word(t.size() - 6);
  // Raw, sub and fansub may end in s.
  const std::string_view stem = t.ends_with('s') ? t.substr(0, t.size() - 1) : t;
  if (stem.size() > 6 && stem.ends_with("fansub") && IsPatternBlank(stem[stem.size() - 7])) return true;
  return (stem.ends_with("raw") || stem.ends_with("sub")) && opens_word(stem.size() - 3);
}

bool IsCompoundGroup(std::string_view text) {
  if (FindAnyByte(text, "&+") == std::string_view::npos) return false;
  int parts = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t next = FindAnyByte(text, "&+", pos);
    std::string_view part = text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    if (!part.empty()) {
      std::string p = Lower(Trim(part));
      if (p.empty() || !(Patterns().group_part.Test(p) || IsGroupContent(p))) return false;
      ++parts;
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return parts >= 2;
}

bool IsMetadataToken(std::string_view token, const std::vector<std::string>& noise_words) {
  const LoweredText lowered(Trim(token));
  const std::string_view t = lowered.view();
  if (t.empty()) return true;
  if (IsMetadataWord(t)) return true;
  if (InList(kSubtitleLabels, t)) return true;
  if (IsRestorationLabel(t)) return true;
  return MatchesNoiseWord(t, noise_words);
}

// A noise word of at most three characters must be the whole text; a longer
// one need only occur in it. Three bytes or fewer are at most three
// characters.
bool CountsInside(std::string_view word) { return word.size() > 3 && CharLength(word) > 3; }

}  // namespace content_cc
}  // namespace

bool IsRomanSequelToken(std::string_view text) {
  // An ASCII byte other than i, v or x stays one after upper-casing.
  // Past ASCII only U+0131 (dotless i, C4 B1) upper-cases onto an ASCII
  // letter; any other character stays one past ASCII.
  const std::string_view t = Trim(text);
  bool folds = false;
  bool high = false;
  for (char c : t) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80 && c != 'I' && c != 'V' && c != 'X' && c != 'i' && c != 'v' && c != 'x') return false;
    high = high || b >= 0x80;
    folds = folds || b == 0xC4;
  }
  if (high && !folds) return false;
  std::string u = Upper(t);
  return !u.empty() && u.find_first_not_of("IVX") == std::string::npos && content_cc::Patterns().roman_sequel.Test(u);
}

bool IsRestorationLabel(std::string_view text) {
  // Every label ends in a character past ASCII.
  if (text.empty() || static_cast<unsigned char>(text.back()) < 0x80) return false;
  std::string_view t = text;
  if (t.ends_with("版")) t.remove_suffix(std::string_view("版").size());
  if (!t.ends_with("修复") && !t.ends_with("重制")) return false;
  return content_cc::Patterns().restoration.Test(Lower(Trim(text)));
}

bool IsKnownGroupName(std::string_view text) { return LowerIsOneOf(Trim(text), content_cc::kKnownGroups); }

std::vector<std::string> NormalizeNoiseWords(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& word : words) {
    std::string w = Lower(Trim(word));
    if (!w.empty()) out.push_back(std::move(w));
  }
  return out;
}

bool MatchesNoiseWord(std::string_view lowered, const std::vector<std::string>& noise_words) {
  if (noise_words.empty()) return false;
  // The bytes of the text: a word that equals the text or occurs in it has
  // its first and last byte among them.
  std::array<uint64_t, 4> present{};
  for (char c : lowered) {
    const unsigned char b = static_cast<unsigned char>(c);
    present[b >> 6] |= uint64_t{1} << (b & 63);
  }
  auto holds = [&](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return (present[b >> 6] >> (b & 63)) & 1;
  };
  for (const std::string& w : noise_words) {
    if (w.empty() || w.size() > lowered.size() || !holds(w.front()) || !holds(w.back())) continue;
    if (w == lowered) return true;
    // Counted only when the word does occur.
    if (w.size() > 3 && lowered.find(w) != std::string_view::npos && content_cc::CountsInside(w)) return true;
  }
  return false;
}

bool IsSiteAddressContent(std::string_view content) {
  const std::string_view c = Trim(content);
  return c.find('.') != std::string_view::npos && content_cc::Patterns().site_address.Test(c);
}

bool IsAddressOnlyNoiseWord(std::string_view lowered) {
  return lowered.size() == 3 && (lowered == "com" || lowered == "net" || lowered == "org");
}

NoiseWordIndex::NoiseWordIndex(const std::vector<std::string>& noise_words) {
  for (const std::string& w : noise_words) {
    if (!w.empty()) words_.push_back({w, content_cc::CountsInside(w)});
  }
  std::stable_sort(words_.begin(), words_.end(), [](const Word& a, const Word& b) {
    return static_cast<unsigned char>(a.Text[0]) < static_cast<unsigned char>(b.Text[0]);
  });
  size_t k = 0;
  for (size_t b = 0; b < 256; ++b) {
    first_[b] = static_cast<uint32_t>(k);
    while (k < words_.size() && static_cast<unsigned char>(words_[k].Text[0]) == b) ++k;
  }
  first_[256] = static_cast<uint32_t>(k);
}

bool NoiseWordIndex::Matches(std::string_view lowered) const {
  for (size_t i = 0; i < lowered.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(lowered[i]);
    for (size_t k = first_[b]; k < first_[b + 1]; ++k) {
      const Word& w = words_[k];
      if (w.Text.size() > lowered.size() - i) continue;
      if (i == 0 && w.Text == lowered) return true;
      if (w.Inside && lowered.substr(i, w.Text.size()) == w.Text) return true;
    }
  }
  return false;
}

bool IsGroupContent(std::string_view content) {
  const std::string_view c = Trim(content);
  if (c.empty()) return false;
  // The suffixes end in w, s, b or o (or a character that folds to one), and
  // a compound holds & or +; any other content can only be a known name.
  const unsigned char last = static_cast<unsigned char>(c.back());
  const char lower_last = static_cast<char>(last >= 'A' && last <= 'Z' ? last - 'A' + 'a' : last);
  const bool suffix_end =
      last >= 0x80 || lower_last == 'w' || lower_last == 's' || lower_last == 'b' || lower_last == 'o';
  if (!suffix_end && FindAnyByte(c, "&+") == std::string_view::npos) return LowerIsOneOf(c, content_cc::kKnownGroups);
  const LoweredText lowered(c);
  const std::string_view t = lowered.view();
  return content_cc::InList(content_cc::kKnownGroups, t) || content_cc::IsCompoundGroup(t) ||
         (suffix_end && content_cc::HasGroupSuffix(t));
}

namespace {
namespace content_cc {

bool IsMetadataContentOf(std::string_view c, const std::vector<std::string>& noise_words, bool may_be_group) {
  if (c.empty() || (c.find('.') != std::string_view::npos && Patterns().site.Test(c)) ||
      (may_be_group && IsGroupContent(c))) {
    return true;
  }
  // "Some Fansub, 720p": a list whose every item is a group or metadata.
  if (size_t comma = c.find(','); comma != std::string_view::npos) {
    return IsMetadataContent(c.substr(0, comma), noise_words) && IsMetadataContent(c.substr(comma + 1), noise_words);
  }
  bool metadata = true;
  tokenize::ForEachToken(c, [&](std::string_view token, int, int) {
    std::string_view t = Trim(token);
    metadata = t.empty() || IsMetadataToken(t, noise_words);
    return metadata;
  });
  return metadata;
}

}  // namespace content_cc
}  // namespace

bool IsMetadataContent(std::string_view content, const std::vector<std::string>& noise_words) {
  return content_cc::IsMetadataContentOf(Trim(content), noise_words, true);
}

bool IsNonGroupMetadataContent(std::string_view content, const std::vector<std::string>& noise_words) {
  return content_cc::IsMetadataContentOf(content, noise_words, false);
}

}  // namespace medianame::brackets

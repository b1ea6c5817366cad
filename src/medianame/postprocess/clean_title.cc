/*
 * Turns a raw title into the form shown and searched, or "" when no title is left. CleanTitle
 * first cuts brackets, archive tails and season words from the whole string, then rebuilds the
 * text from the tokens that are not noise, and last trims prefixes and suffixes from the rebuilt
 * string. The order matters, since later steps work on what earlier ones leave. Cheap byte checks
 * stand before many regex tests and must let through whatever the regex could match. Shared state
 * is limited to constant tables, the pattern set and the noise set, which are built once and then
 * only read.
 */
#include "medianame/postprocess/clean_title.h"

#include <array>
#include <unordered_set>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/postprocess/patterns.h"
#include "medianame/postprocess/scripts.h"
#include "medianame/rules/release_rule.h"
#include "medianame/theatrical.h"
#include "medianame/tokenize/tokenize.h"
#include "medianame/wordlists.h"
#include "util/text.h"

namespace medianame::postprocess {
namespace {
namespace clean_title_cc {

// The special-collection pattern needs "TGC" in some case; most titles lack it.
bool MentionsTGC(std::string_view s) {
  // Setting bit 0x20 maps 'T' (0x54) and 't' (0x74) to the same value. Bytes of non-ASCII
  // characters keep their high bit and so cannot match.
  auto same = [](char c, char lower) { return (c | 0x20) == lower; };
  // Written as i + 3 <= size because size() - 3 would wrap round for a text shorter than three
  // bytes.
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (same(s[i], 't') && same(s[i + 1], 'g') && same(s[i + 2], 'c')) return true;
  }
  return false;
}

// The archive-tail, packaging-only and title-suffix patterns each need a
// digit or a character beyond ASCII: a plain Latin title skips them.
bool HasDigitOrNonAscii(std::string_view s) {
  for (char c : s) {
    // The cast is needed where char is signed: a byte of a multi-byte character would be negative
    // there and fail the comparison with 0x80.
    if ((c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

bool HasNonAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

const std::unordered_set<std::string_view>& NoiseSet() {
  // Built on the first call and not freed, so the set stays usable while other statics are
  // destroyed at exit.
  static const auto* set = new std::unordered_set<std::string_view>{"中字",
                                                                    "中英字幕",
                                                                    "字幕",
                                                                    "内嵌字幕",
                                                                    "外挂字幕",
                                                                    "双语",
                                                                    "国粤双语",
                                                                    "国语",
                                                                    "粤语",
                                                                    "默认粤语",
                                                                    "官中",
                                                                    "简中",
                                                                    "繁中",
                                                                    "中文字幕",
                                                                    "hd",
                                                                    "hd版",
                                                                    "bd",
                                                                    "bdrip",
                                                                    "hdrip",
                                                                    "web",
                                                                    "webdl",
                                                                    "web-dl",
                                                                    "bluray",
                                                                    "remux",
                                                                    "dvd",
                                                                    "2k",
                                                                    "1080p",
                                                                    "2160p",
                                                                    "720p",
                                                                    "hdr",
                                                                    "hr",
                                                                    "外挂",
                                                                    "内嵌",
                                                                    "内封",
                                                                    "特效",
                                                                    "外挂中英字幕",
                                                                    "内嵌中英字幕",
                                                                    "高码杜比音",
                                                                    "下载",
                                                                    "电影",
                                                                    "电视剧",
                                                                    "动画片",
                                                                    "纪录片",
                                                                    "media",
                                                                    "tv",
                                                                    "collection",
                                                                    "master2",
                                                                    "日本",
                                                                    kCloudDiskDownloadLabel,
                                                                    "动画大放映",
                                                                    "downloads",
                                                                    "remotefs",
                                                                    kUploaderLabel,
                                                                    "viutv",
                                                                    kRatingSiteLatinName,
                                                                    kFilmDatabaseName,
                                                                    "top250",
                                                                    "mixed",
                                                                    "complete",
                                                                    "无广告",
                                                                    kCartoonCollectionLabel};
  return *set;
}

// Looked for inside a token, not compared with the whole of it: "导演剪辑版" counts through "导演".
constexpr std::array<std::string_view, 18> kLocalDescriptorWords = {"混剪", "加长", "剪辑", "导演", "时长", "分钟",
                                                                    "白星", "国语", "原声", "特效", "字幕", "内嵌",
                                                                    "外挂", "修复", "公映", "满屏", "版本", "重制"};

// Read by the token test and by its prefilter MayHoldArchiveNoise, so a new word reaches both.
// Latin words must be in lower case, as they are compared with lowered text.
constexpr std::array<std::string_view, 3> kArchiveNoiseWords = {"全集", "complete", "无广告"};

constexpr std::array<std::string_view, 10> kLeadingPackagingTokens = {"2k",  "4k",  "8k",   "dv",   "edr",
                                                                      "hdr", "uhd", "dovi", "高码", "高码杜比音"};

// Joins the half-open range [from, to) with single blanks. Whatever separated the tokens in the
// source text is lost, and tokens that trim to nothing leave no double blank.
std::string JoinTrimmed(const std::vector<model::Token>& tokens, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    std::string_view t = Trim(tokens[i].Text);
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(t);
  }
  return out;
}

bool IsArchiveNoiseToken(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  const PostPatterns& p = Patterns();
  // Only the patterns for Latin words get the lowered text; the CJK ones have no case and read the
  // token as it is.
  std::string lower = Lower(t);
  // Each pattern needs a digit or 第.
  if (!ContainsAsciiDigit(t) && t.find("第") == std::string_view::npos) return IsOneOf(lower, kArchiveNoiseWords);
  return p.season_marker.Test(lower) || p.bitrate_token.Test(lower) || p.cjk_season.Test(t) ||
         p.full_pack_token.Test(t) || IsOneOf(lower, kArchiveNoiseWords);
}

// An archive word holds a digit or 第, or is one of the plain archive words.
// The CJK words are caseless and looked for as they are.
bool MayHoldArchiveNoise(std::string_view x) {
  if (ContainsAsciiDigit(x) || x.find("第") != std::string_view::npos) return true;
  for (std::string_view word : kArchiveNoiseWords) {
    // A first byte of 0x80 or more marks a CJK word, which a plain find settles without lowering
    // the text.
    const bool caseless = static_cast<unsigned char>(word[0]) >= 0x80;
    if (caseless ? x.find(word) != std::string_view::npos : LowerContains(x, word)) return true;
  }
  return false;
}

// Drops a tail of archive words ("全集", "第二季", "全24集", ...) after the title.
std::string TrimArchiveNoiseTail(std::string x) {
  if (!MayHoldArchiveNoise(x)) return x;
  std::vector<model::Token> tokens = tokenize::Tokenize(x);
  if (tokens.size() < 2) return x;
  // The search starts at the second token, so the first one stays even if it is an archive word
  // itself and the title cannot be emptied here. "某剧 全24集 第二季" stops at index 1 and gives "某剧".
  size_t first = 1;
  while (first < tokens.size() && !IsArchiveNoiseToken(tokens[first].Text)) ++first;
  if (first == tokens.size()) return x;
  for (size_t i = first + 1; i < tokens.size(); ++i) {
    // The archive words must run to the end of the text. One ordinary word after them means they
    // belong to the title, and the text is returned untouched.
    if (!IsArchiveNoiseToken(tokens[i].Text)) return x;
  }
  std::string out = JoinTrimmed(tokens, 0, first);
  return out.empty() ? x : out;
}

std::string TrimSeriesPackLabel(std::string x) {
  std::string_view t = Trim(x);
  std::array<std::string_view, 1> g;
  // Tried before the general label: on "某剧国配剧集" the general pattern would capture "某剧国配" and leave
  // the dubbing word in the title.
  if (t.find("国配剧集") != std::string_view::npos && Patterns().dubbed_series_pack.Find(t, g)) {
    // The group is a view into x, so it is copied before x goes out of scope.
    return std::string(Trim(g[0]));
  }
  if (t.find("剧集") != std::string_view::npos && Patterns().series_pack.Find(t, g) && !Trim(g[0]).empty()) {
    return std::string(Trim(g[0]));
  }
  return x;
}

// "某片第二部" becomes "某片". The pattern wants at least one character before 第, so a title that is just
// "第二部" stays.
std::string TrimCJKPartSuffix(std::string x) {
  std::array<std::string_view, 1> g;
  if (x.find("第") != std::string::npos && Patterns().cjk_part_suffix.Find(Trim(x), g)) return std::string(Trim(g[0]));
  return x;
}

std::string TrimEmbeddedArchiveSuffix(std::string x) {
  const PostPatterns& p = Patterns();
  // The same six patterns make up any_archive_tail, which gates each pass. A tail added here but
  // not there would not be tried on a text where it is the only match.
  const std::array<const Pattern*, 6> tails = {&p.included_sequel_tail,  &p.episode_count_tail, &p.audio_track_tail,
                                               &p.language_version_tail, &p.subtitle_tail,      &p.resolution_tail};
  std::string_view trimmed = Trim(x);
  if (trimmed.empty()) return "";
  if (!HasDigitOrNonAscii(trimmed) || !p.any_archive_tail.Test(trimmed)) {
    return trimmed.size() == x.size() ? std::move(x) : std::string(trimmed);
  }
  std::string cur(trimmed);
  // Removing one tail can bring another to the end, so passes repeat until nothing changes.
  // "某剧24集国语中字" loses "国语中字" in the first pass, as the episode tail does not reach the end yet;
  // the second pass drops "24集" and the third finds no tail and returns "某剧".
  for (;;) {
    if (!p.any_archive_tail.Test(cur)) return cur;
    std::string next = cur;
    for (const Pattern* tail : tails) {
      tail->RemoveAll(&next);
      // The tails are anchored at the end, so a blank left by one removal would hide the next
      // tail.
      next = std::string(Trim(next));
    }
    if (next == cur) return cur;
    cur = std::move(next);
  }
}

// Appends a kept token to the joined title: after a blank, or after " - "
// where the text had a spaced hyphen between it and the kept token before,
// which ends at prev_end (-1 for none).
void AppendKeptToken(std::string& out, std::string_view x, int prev_end, int start, std::string_view token) {
  if (prev_end >= 0) {
    // The bounds are tested first because substr throws when its start lies beyond the text.
    // Offsets that do not fit give an empty gap and so a plain blank.
    std::string_view gap =
        start >= prev_end && start <= static_cast<int>(x.size()) ? x.substr(prev_end, start - prev_end) : "";
    // A gap of " - " keeps its hyphen and a bare "-" becomes a blank. If a token was dropped in
    // between, the gap holds its text too, does not trim to "-", and also becomes a blank.
    bool hyphen = gap.find('-') != std::string_view::npos && Trim(gap) == "-" && gap != "-";
    out.append(hyphen ? " - " : " ");
  }
  out.append(token);
}

// ShouldKeepContextualFullPack for the token of x that opens at start.
bool KeepsContextualFullPackAt(std::string_view x, int start) {
  const std::vector<model::Token> tokens = tokenize::Tokenize(x);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].Start == start) return ShouldKeepContextualFullPack(tokens, i);
  }
  return false;
}

bool IsLeadingPackagingToken(std::string_view text) {
  std::string_view t = Trim(text);
  // Only F, P and S lower-case to f, p and s.
  auto lower_ends_with_fps = [](std::string_view v) {
    // The size test comes first so that the three index accesses stay inside the text. "60fps"
    // passes.
    return v.size() >= 3 && (v[v.size() - 3] | 0x20) == 'f' && (v[v.size() - 2] | 0x20) == 'p' &&
           (v[v.size() - 1] | 0x20) == 's';
  };
  return LowerIsOneOf(t, kLeadingPackagingTokens) || lower_ends_with_fps(t) || t.ends_with("帧");
}

std::string TrimLeadingPackagingPrefix(const std::string& y) {
  std::string trimmed(Trim(y));
  // The words Tokenize joins are numbers, which never open a packaging
  // prefix: the first raw token decides.
  if (!IsLeadingPackagingToken(FirstPart(y, tokenize::IsSeparator))) return trimmed;
  std::vector<model::Token> tokens = tokenize::Tokenize(y);
  if (tokens.size() < 2) return trimmed;
  size_t count = 0;
  while (count + 1 < tokens.size() && IsLeadingPackagingToken(tokens[count].Text)) ++count;
  if (count == 0) return trimmed;
  for (size_t i = count; i < tokens.size(); ++i) {
    if (Trim(tokens[i].Text).empty()) return trimmed;
  }
  return JoinTrimmed(tokens, count, tokens.size());
}

// The word list covers the local descriptors by substring; the pattern adds whole-token forms such
// as "uncut" or "extended".
bool IsLocalDescriptorToken(std::string_view text) {
  for (std::string_view word : kLocalDescriptorWords) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return Patterns().edition_descriptor.Test(text);
}

bool IsDescriptorOnly(std::string_view text) {
  bool any = false;
  bool only = true;
  // The callback's result tells the loop whether to go on, so it stops at the first ordinary word
  // and `only` holds the verdict on the last token seen. A text without tokens leaves `any` false
  // and is not descriptor-only.
  tokenize::ForEachToken(text, [&](std::string_view token, int, int) {
    any = true;
    std::string_view t = Trim(token);
    only = t.empty() || IsLocalDescriptorToken(t);
    return only;
  });
  return any && only;
}

std::string TrimDescriptorPrefixBeforeForeignTitle(const std::string& y) {
  // Descriptor words are local and come before a Latin title.
  if (!IsMixedSearchTitle(y)) return std::string(Trim(y));
  // The split sorts the fields by script: "导演剪辑版 Blade" gives "导演剪辑版" and "Blade", and only
  // "Blade" is returned. "某片 Blade" keeps both parts, since "某片" is no descriptor. Descriptor
  // words after the Latin title land in the local part too and are dropped as well.
  MixedTitle m = SplitMixedTitle(y);
  std::string_view local = Trim(m.Local);
  std::string_view foreign = Trim(m.Foreign);
  if (!local.empty() && !foreign.empty() && IsDescriptorOnly(local)) return std::string(foreign);
  return std::string(Trim(y));
}

bool ReplaceWithGroup(const Pattern& pattern, std::string& y) {
  std::array<std::string_view, 1> g;
  if (!pattern.Find(y, g)) return false;
  // The group views y's own buffer, so a new string is made from it before y is overwritten.
  // Without a match y is left as it was.
  y = std::string(Trim(g[0]));
  return true;
}

// "V Q S 2": an S among single letters spells a name, not a season.
bool SpellsLetterS(std::string_view x) {
  // The bounds keep x[i - 2] and x[i + 2] inside the text, and x[i - 3] is read only for i above
  // 2. In "V Q S 2" the S at 4 follows the lone letter Q and the answer is true; in "Show S 2" the
  // letter before the blank is part of a word, so the S still counts as a season.
  for (size_t i = 2; i + 2 < x.size(); ++i) {
    if ((x[i] | 0x20) == 's' && x[i - 1] == ' ' && x[i + 1] == ' ' && IsAsciiLetter(x[i - 2]) &&
        (i == 2 || x[i - 3] == ' ') && x[i + 2] >= '0' && x[i + 2] <= '9') {
      return true;
    }
  }
  return false;
}

// Drops a version mark of the release ("v2") after the title's last word.
void TrimVersionMark(std::string& y) {
  size_t blank = y.rfind(' ');
  // Counted with its blank, a mark is 3 bytes (" v2") or 4 (" v12"). A text that is nothing but
  // the mark has no blank before it and stays.
  if (blank == std::string::npos || blank == 0 || y.size() - blank < 3 || y.size() - blank > 4) return;
  std::string_view mark = std::string_view(y).substr(blank + 1);
  if (mark[0] != 'v' || !IsAsciiNumber(mark.substr(1), 1, 2)) return;
  y = std::string(Trim(std::string_view(y).substr(0, blank)));
}

}  // namespace clean_title_cc
}  // namespace

bool ShouldKeepContextualFullPack(const std::vector<model::Token>& tokens, size_t i) {
  // Tokens without letters, such as numbers, decide nothing and the search moves on. Latin is
  // tested first, so an audio-track word with Latin letters in it gives false. 音轨 must be tested
  // before HasCJK, which would also match it and reject the case that is to be kept.
  for (size_t j = i + 1; j < tokens.size(); ++j) {
    std::string_view t = Trim(tokens[j].Text);
    if (t.empty()) continue;
    if (HasLatin(t)) return false;
    if (t.find("音轨") != std::string_view::npos) return true;
    if (HasCJK(t)) return false;
  }
  return false;
}

namespace {
namespace clean_title_cc {

// Noise words that are plain title words too: noise only at the end of the
// title, where the release tail begins ("Film Mixed", "Show Complete");
// "Mixed Signals", "The Mixed Crowd" and "A Complete Unknown" keep theirs.
constexpr std::array<std::string_view, 4> kTitleWordNoise = {"mixed", "media", "downloads", "complete"};

// A word of the text from byte `from` on that is no noise.
bool HasTitleWordFrom(std::string_view x, int from, const NoiseWords& noise_words) {
  bool found = false;
  tokenize::ForEachToken(x.substr(from), [&](std::string_view token, int, int) {
    const std::string_view b = Trim(token);
    found = !b.empty() && !IsNoiseToken(b, noise_words);
    return !found;
  });
  return found;
}

}  // namespace clean_title_cc
}  // namespace

bool IsNoiseToken(std::string_view token, const NoiseWords& noise_words) {
  std::string lower = Lower(token);
  // The set's words are written in lower case: only the lowered token can be
  // one of them.
  if (clean_title_cc::NoiseSet().count(lower)) return true;
  std::string_view l = lower;
  // Site addresses are noise wherever the ending stands in the token, so "name.com.cn" is caught
  // as well.
  if ((l.size() >= 3 && l.starts_with("www")) || l.find(".com") != std::string_view::npos ||
      l.find(".net") != std::string_view::npos) {
    return true;
  }
  const PostPatterns& p = Patterns();
  // Cheap shape checks first: "2audio" ends in "audio", "4000k" in "k", the
  // multi-language words open with m, d or r, and an edition descriptor with
  // a digit, e, d, u or a CJK word.
  const char first = token.empty() ? '\0' : token[0];
  // These start sets have to cover each first character their pattern can begin with. An
  // alternative opening with another letter needs its letter added here, or it will not be
  // reached.
  const bool edition_start = (first >= '0' && first <= '9') || static_cast<unsigned char>(first) >= 0x80 ||
                             std::string_view("eEdDuU").find(first) != std::string_view::npos;
  const bool multi_start = !l.empty() && (l[0] == 'm' || l[0] == 'd' || l[0] == 'r');
  if ((l.ends_with("audio") && p.audio_count.Test(lower)) || (multi_start && p.multi_language_word.Test(lower)) ||
      (l.ends_with('k') && p.bitrate_token.Test(lower)) || (edition_start && p.edition_descriptor.Test(token))) {
    return true;
  }
  // A configured word does not make the token noise when the token is one that
  // IsAddressOnlyNoiseWord picks out.
  return noise_words.Matches(lower) && !brackets::IsAddressOnlyNoiseWord(lower);
}

std::string CleanTitle(std::string_view title, const NoiseWords& noise_words) {
  const PostPatterns& p = Patterns();
  // The trimmed input is kept beside the working copy because the last step asks what the title
  // said before any word was removed.
  const std::string_view s = Trim(title);
  std::string x = brackets::StripMetadataBlocks(s, noise_words.list());
  // The Chinese words and marks the steps look for lie beyond ASCII, and no
  // step brings such a character into ASCII text: ASCII text skips them.
  const bool local = clean_title_cc::HasNonAscii(x);
  // Becomes a blank before the first tokenizing step, so that the words on both sides can part.
  if (local && x.find("꞉") != std::string::npos) x = util::ReplaceAll(x, "꞉", " ");
  x = clean_title_cc::TrimArchiveNoiseTail(std::move(x));
  // The label goes first because it can hide a part number: "某剧第二部剧集" becomes "某剧第二部" and then
  // "某剧".
  if (local) x = clean_title_cc::TrimCJKPartSuffix(clean_title_cc::TrimSeriesPackLabel(std::move(x)));
  x = clean_title_cc::TrimEmbeddedArchiveSuffix(std::move(x));
  if (local && x.find("中文字幕") != std::string::npos) p.chinese_subtitle_word.ReplaceAll(&x, " ");
  // A number after the phrase goes with it: "TGC Special 3" becomes "TGC COLLECTION".
  if (clean_title_cc::MentionsTGC(x)) p.special_collection.ReplaceAll(&x, "TGC COLLECTION");
  if (const std::string_view t = Trim(x); t.size() != x.size()) x = std::string(t);
  // Remembered in a flag because the first replacement below removes the very marker the second
  // one depends on. Without a season marker the digits at the end are taken as part of the name,
  // as in "某片2".
  const bool cjk_season = local && x.find("第") != std::string::npos && p.cjk_season.Test(x);
  p.complete_word.ReplaceAll(&x, " ");
  if (ContainsAsciiDigit(x) && !clean_title_cc::SpellsLetterS(x)) p.season_marker.ReplaceAll(&x, " ");
  if (cjk_season) p.cjk_season.ReplaceAll(&x, " ");
  // The pattern has to consume the character before the digits, and \1 puts it back.
  if (cjk_season) p.cjk_trailing_digits.ReplaceAll(&x, "\\1");

  std::string y;
  int prev_end = -1;
  tokenize::ForEachToken(x, [&](std::string_view token, int start, int end) {
    std::string_view b = Trim(token);
    // Dropped tokens return before prev_end is set, so the next kept token sees the dropped text
    // in its gap. Returning true only means going on to the next token.
    if (local && b.find("全") != std::string_view::npos && p.full_pack_token.Test(b) &&
        !clean_title_cc::KeepsContextualFullPackAt(x, start)) {
      return true;
    }
    if (b.empty()) return true;
    // A noise token survives through either exception. The first looks only ahead: "Mixed" stays
    // in "Mixed Signals" and goes in "Film Mixed". The second applies to text without non-ASCII
    // characters and also accepts a word already kept before the token.
    if (IsNoiseToken(b, noise_words) &&
        !(LowerIsOneOf(b, clean_title_cc::kTitleWordNoise) && clean_title_cc::HasTitleWordFrom(x, end, noise_words)) &&
        // The release words the release rule leaves to a title ("Deep.Web",
        // "Extended.Family") are kept beside another word of a Latin title
        // ("某剧 WEB" drops its word).
        !(!local && rules::IsReleaseWordOfTitles(b) &&
          (!y.empty() || clean_title_cc::HasTitleWordFrom(x, end, noise_words)))) {
      return true;
    }
    clean_title_cc::AppendKeptToken(y, x, prev_end, start, b);
    prev_end = end;
    return true;
  });
  // The token loop put blanks between the kept tokens. CompactCJKSpaces takes them out again if
  // the whole title is CJK, so "星之 旅人" becomes "星之旅人", while a title with Latin letters or digits
  // keeps them. The descriptor check comes last so that it sees the title without leading format
  // words.
  y = local ? clean_title_cc::TrimDescriptorPrefixBeforeForeignTitle(
                  clean_title_cc::TrimLeadingPackagingPrefix(CompactCJKSpaces(y)))
            : clean_title_cc::TrimLeadingPackagingPrefix(y);
  // "电影版星之旅人": a theatrical marker glued before the title.
  if (const size_t marker = local ? TheatricalMarkerPrefix(y) : 0; marker > 0) {
    // The marker length counts bytes, not characters, which is what substr expects.
    y = std::string(Trim(std::string_view(y).substr(marker)));
  }
  const bool needs_patterns = clean_title_cc::HasDigitOrNonAscii(y);
  // Must come before the suffix steps: "hd4k60fps" is packaging as a whole, but the frame-rate
  // step alone would leave "hd" as a title.
  if (needs_patterns && p.packaging_only_title.Test(y)) return "";
  if (needs_patterns && p.any_title_suffix.Test(y)) {
    // Each step reads the result of the one before: "某片4k60帧中字" first loses "中字", and only then
    // does the frame rate stand at the end and go, leaving "某片".
    clean_title_cc::ReplaceWithGroup(p.subtitle_suffix, y);
    clean_title_cc::ReplaceWithGroup(p.frame_rate_suffix, y);
    clean_title_cc::ReplaceWithGroup(p.year_edition_suffix, y);
  }
  // These are the endings edition_suffix can match, so a new ending in the pattern needs its check
  // here too. "某片120分钟版" becomes "某片".
  if (y.ends_with("版") || y.ends_with("分钟") || y.ends_with("无删减")) {
    clean_title_cc::ReplaceWithGroup(p.edition_suffix, y);
  }
  clean_title_cc::TrimVersionMark(y);
  // A bare running time such as "时长120" names no title.
  if (y.starts_with("时长") && p.duration_only.Test(y)) return "";
  // The match leaves just the number in y, and the collection name is then written after it:
  // "12TGC" becomes "12" and then "12 TGC COLLECTION".
  if (y.find("TGC") != std::string::npos && clean_title_cc::ReplaceWithGroup(p.numbered_collection, y)) {
    y = std::string(Trim(y + " TGC COLLECTION"));
  }
  // "collection" is in the noise set, so the token loop can reduce the name written earlier to
  // "TGC". The untouched input shows that the special collection was meant, and the full name is
  // restored.
  if (clean_title_cc::MentionsTGC(s) && p.special_collection.Test(s)) {
    if (y == "TGC") return "TGC COLLECTION";
    if (StripLeadingNumber(y) == "TGC") return std::string(Trim(y.substr(0, y.size() - 3))) + "TGC COLLECTION";
  }
  return y;
}

}  // namespace medianame::postprocess

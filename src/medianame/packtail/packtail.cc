/*
 * Recognises tokens that are, or end in, a pack of Chinese release words, and splits off the title
 * in front. MatchPack strips stars, turns away tokens without a pack ending, then tries the
 * whole-token patterns and after them the tail patterns; in both groups the first hit decides the
 * kind. A whole match has an empty title, a tail match carries the text before the pack. The file
 * and folder entry points share these steps, but folders get two more tails.
 */
#include "medianame/packtail/packtail.h"

#include <algorithm>
#include <array>
#include <string>

#include "medianame/chars.h"
#include "medianame/pattern.h"
#include "medianame/rule_ids.h"
#include "util/utf8.h"

namespace medianame::packtail {
namespace {
namespace packtail_cc {

constexpr std::string_view kQualityPack =
    "(?:高清|超清|蓝光)(?:hd|bd|(?:480|576|720|1080|2160|4320)p?|2k|4k|8k)+(?:高清|超清|蓝光)?|(?:hd|bd)(?:1280|(?:480|"
    "576|720|1080|2160|4320)p?)|(?:(?:1280|480|576|720|1080|2160|4320)p?|2k|4k|8k)(?:高清|超清|蓝光)";
constexpr std::string_view kSubtitlePack =
    "(?:(?:hd|bd)?(?:高清|超清|蓝光)?(?:外挂|内嵌|内封|特效)?(?:中英|简繁英|简繁|双语|国语|粤语|日语|英语|国粤|国英)?(?"
    ":中字|双字|字幕)|(?:hd|bd)?(?:高清|超清|蓝光)?(?:国语|粤语|日语|英语|国粤|国英)(?:双语|中字|字幕)|(?:hd|bd)?(?:"
    "高清|"
    "超清|蓝光)?(?:中英|简繁英|简繁)(?:中字|双字|字幕))";
constexpr std::string_view kMixedPack =
    "(?:hd|bd)?(?:中英|简繁英|简繁)(?:中字|双字|字幕)(?:1280高清|(?:480|576|720|1080|2160|4320)p|2k|4k|8k|高清|超清|"
    "蓝光)"
    "+|(?:高清|超清|蓝光)(?:国粤|国英)双语|(?:hd|bd)?(?:1280|(?:480|576|720|1080|2160|4320)p?|2k|4k|8k)?(?:高清|超清|蓝"
    "光)?(?:国英|国粤|国日|国法|粤英)(?:双语|双音|双音轨|音轨)?(?:中字|双字|字幕)|(?:高清|超清|蓝光)?(?:外挂|内嵌|内封|"
    "特效)?(?:中英|简繁英|简繁|双语|国语|粤语|日语|英语|国粤|国英)?(?:中字|双字|字幕)(?:1280高清|(?:480|576|720|1080|"
    "2160|4320)p|2k|4k|8k|高清|超清|蓝光)+";
constexpr std::string_view kRemuxPack = "(?:(?:2k|4k|8k|蓝光)?(?:remux原盘|原盘remux))";
constexpr std::string_view kDolbyVisionPack = "(?:杜比视界|杜比视觉)";
constexpr std::string_view kAudioTrackPack =
    "(?:(?:国英|国粤|国日|国法|粤英)(?:双音|双音轨|音轨)|(?:国语|粤语|英语|日语|国配)(?:dts|ddp|truehd|atmos)(?:音轨)?"
    ")";
constexpr std::string_view kDiscSubtitlePack =
    "(?:hd|bd)(?:720|1280)?(?:p)?(?:高清|超清)?(?:葡萄牙语|国语|粤语|韩语|日语|英语|国粤|国英|国西|国德|国法三音轨)*(?:"
    "双语)?(?:中英)?(?:特效)?(?:中字|双字|字幕)(?:1024高清|1024x576版|1280高清)?";

// The audio part is optional, so this also matches a plain remux pack.
std::string RemuxAudioPack() { return "(?:" + std::string(kRemuxPack) + ")(?:" + std::string(kAudioTrackPack) + ")?"; }

std::string Whole(std::string_view text) { return "(?i)^(?:" + std::string(text) + ")$"; }
// The lazy first group leaves the pack as much as it can take: "片名高清1080p" splits into "片名" and
// "高清1080p", not "片名高清" and less.
std::string Tail(std::string_view text) { return "(?i)^(.+?)(" + std::string(text) + ")$"; }

// Every whole and tail form below ends the token with one of these.
std::string AnyEnding() {
  // A form used by a pattern below must also be listed here, or tokens ending in it are rejected
  // before that pattern runs. RemuxAudioPack needs no entry of its own, as it ends in either the
  // remux or the audio form.
  std::string any;
  for (std::string_view form : {kMixedPack, kSubtitlePack, kQualityPack, kRemuxPack, kDolbyVisionPack, kAudioTrackPack,
                                kDiscSubtitlePack, std::string_view("2k|4k|8k")}) {
    any += any.empty() ? "(?i)(?:" : "|";
    any.append(form);
  }
  return any + ")$";
}

struct PackPatterns {
  // A token that ends in no pack form fails every pattern below.
  Pattern any_ending{AnyEnding()};
  Pattern whole_mixed{Whole(kMixedPack)};
  Pattern whole_subtitle{Whole(kSubtitlePack)};
  Pattern whole_quality{Whole(kQualityPack)};
  Pattern whole_remux{Whole(kRemuxPack)};
  Pattern whole_dolby_vision{Whole(kDolbyVisionPack)};
  Pattern whole_audio_track{Whole(kAudioTrackPack)};
  Pattern whole_remux_audio{Whole(RemuxAudioPack())};
  Pattern whole_disc_subtitle{Whole(kDiscSubtitlePack)};
  Pattern tail_mixed{Tail(kMixedPack)};
  Pattern tail_subtitle{Tail(kSubtitlePack)};
  Pattern tail_quality{Tail(kQualityPack)};
  Pattern tail_remux_audio{Tail(RemuxAudioPack())};
  Pattern tail_disc_subtitle{Tail(kDiscSubtitlePack)};
  Pattern tail_resolution{R"((?i)^(.+?)(2k|4k|8k)$)"};
};

// Built on first use and never freed, so the patterns are compiled once and remain usable during
// program exit.
const PackPatterns& Patterns() {
  static const PackPatterns* patterns = new PackPatterns;
  return *patterns;
}

bool IsStar(char32_t cp) { return cp == U'★' || cp == U'☆'; }

std::string_view StripRunes(std::string_view text, bool (*strip)(char32_t), bool leading) {
  if (leading) {
    while (!text.empty()) {
      util::Rune r = util::DecodeRune(text, 0);
      if (!strip(r.cp)) break;
      text.remove_prefix(r.len);
    }
  }
  while (!text.empty()) {
    char32_t last = LastRune(text);
    if (!strip(last)) break;
    // LastRune gives only the code point, so encoding it again tells how many bytes to remove.
    std::string encoded;
    util::AppendRune(encoded, last);
    text.remove_suffix(encoded.size());
  }
  return text;
}

bool IsTitleEndMark(char32_t cp) {
  return IsStar(cp) || cp == U'·' || cp == U'・' || cp == U'-' || cp == U'—' || cp == U'_';
}

// The marks go first and then the space before them: "片名 -" becomes "片名".
std::string CleanTitlePart(std::string_view part) { return std::string(Trim(StripRunes(part, IsTitleEndMark, false))); }

// Guards the tail splits against a prefix that is no title: blank text, text that is itself a
// pack, or text without CJK characters and with fewer than two Latin letters. "A" fails and "Up"
// passes.
bool PassesTitlePrefix(std::string_view part) {
  std::string_view t = Trim(part);
  if (t.empty()) return false;
  const PackPatterns& p = Patterns();
  if (p.whole_mixed.Test(t) || p.whole_subtitle.Test(t) || p.whole_quality.Test(t)) return false;
  return ContainsCJK(t) || CountLatinLetters(t) > 1;
}

Match Found(std::string_view kind, std::string title) { return Match{kind, std::move(title), true}; }

Match MatchPack(std::string_view token, bool directory) {
  std::string_view t = Trim(StripRunes(token, IsStar, true));
  if (t.empty()) return {};
  // Every pack form holds a CJK word, save the folder 2k/4k/8k tail.
  if (IsAscii(t) && !(directory && (t.back() == 'k' || t.back() == 'K'))) return {};
  const PackPatterns& p = Patterns();
  if (!p.any_ending.Test(t)) return {};
  // The order settles overlaps. "国英中字" fits both the mixed and the subtitle pattern and is
  // reported as mixed because that test comes first.
  if (p.whole_mixed.Test(t)) return Found(rule_id::kPackTailCnMixedPack, "");
  if (p.whole_disc_subtitle.Test(t) || p.whole_subtitle.Test(t)) return Found(rule_id::kPackTailCnSubtitlePack, "");
  if (p.whole_quality.Test(t)) return Found(rule_id::kPackTailCnQualityResolution, "");
  if (p.whole_remux.Test(t)) return Found(rule_id::kPackTailCnSourcePack, "");
  if (p.whole_dolby_vision.Test(t)) return Found(rule_id::kPackTailCnVideoPack, "");
  if (p.whole_audio_track.Test(t)) return Found(rule_id::kPackTailCnAudioPack, "");
  if (p.whole_remux_audio.Test(t)) return Found(rule_id::kPackTailCnSourcePack, "");

  struct TailTest {
    const Pattern* pattern;
    std::string_view kind;
    bool clean;
    bool directory_only;
  };
  // Quality comes before the bare resolution, so the folder "片名高清4K" loses both words and not just
  // "4K". The last two rows apply to folders only: "片名4K" gives the title "片名" there and no match
  // as a file token.
  const std::array<TailTest, 6> tails = {{
      {&p.tail_mixed, rule_id::kPackTailCnMixedPack, false, false},
      {&p.tail_disc_subtitle, rule_id::kPackTailCnSubtitlePack, true, false},
      {&p.tail_subtitle, rule_id::kPackTailCnSubtitlePack, false, false},
      {&p.tail_quality, rule_id::kPackTailCnQualityResolution, true, false},
      {&p.tail_remux_audio, rule_id::kPackTailCnSourcePack, true, true},
      {&p.tail_resolution, rule_id::kPackTailCnQualityResolution, true, true},
  }};
  for (const TailTest& tail : tails) {
    if (tail.directory_only && !directory) continue;
    std::array<std::string_view, 2> groups;
    // A prefix that is refused does not end the search; the next tail may split the token
    // elsewhere.
    if (!tail.pattern->Find(t, groups) || !PassesTitlePrefix(groups[0])) continue;
    return Found(tail.kind, tail.clean ? CleanTitlePart(groups[0]) : std::string(Trim(groups[0])));
  }
  return {};
}

}  // namespace packtail_cc
}  // namespace

Match MatchToken(std::string_view token) { return packtail_cc::MatchPack(token, false); }
Match MatchDirectoryToken(std::string_view token) { return packtail_cc::MatchPack(token, true); }

}  // namespace medianame::packtail

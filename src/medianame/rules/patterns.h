#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "medianame/chars.h"
#include "medianame/pattern.h"

namespace medianame::rules {

// The words of both lists, a's first.
template <size_t A, size_t B>
constexpr std::array<std::string_view, A + B> JoinWords(const std::array<std::string_view, A>& a,
                                                        const std::array<std::string_view, B>& b) {
  std::array<std::string_view, A + B> out{};
  for (size_t i = 0; i < A; ++i) out[i] = a[i];
  for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// The release-fact and special words, in lower case. Each word pattern below
// is built from its list, and the word classifier looks tokens up in the same
// lists; the forms a list cannot hold (any height of three or four digits, a
// number after a special word) are spelt out beside it.
// UHD, 4K: labels of a picture size that give way to its height ("UHD.2160p").
inline constexpr auto kResolutionLabelWords = std::to_array<std::string_view>({"2k", "4k", "8k", "uhd", "fhd"});
inline constexpr auto kResolutionWords = JoinWords(
    kResolutionLabelWords, std::to_array<std::string_view>(
                               {"bd480p", "bd576p", "bd720p", "bd1080p", "bd2160p", "bd4320p", "hd480p", "hd576p",
                                "hd720p", "hd1080p", "hd2160p", "hd4320p", "480i", "576i", "720i", "1080i", "2160i"}));
// 1080p and 1280x720.
inline constexpr std::string_view kResolutionForms = R"(\d{3,4}p|\d{3,4}x\d{3,4})";
// The tags of streaming services name where a WEB release came from; the
// release's source is its WEB word when it has one.
inline constexpr auto kStreamingServiceWords =
    std::to_array<std::string_view>({"itunes", "nf", "netflix", "amzn", "dsnp", "hulu", "hbo"});
inline constexpr auto kSourceWords = JoinWords(
    std::to_array<std::string_view>({"web-dl", "webdl",  "webrip", "bluray", "blu-ray", "bd",     "bdrip",   "bdremux",
                                     "dvd",    "remux",  "dvdrip", "hdtv",   "hdrip",   "pdtv",   "hdtvrip", "tvrip",
                                     "brrip",  "dvdscr", "vhsrip", "dvdr",   "bdmux",   "camrip", "dtv"}),
    kStreamingServiceWords);
// Dolby Vision and HDR10 name the picture's dynamic range, 10bit and Hi10p
// its colour depth: the release's codec only when it names no other.
inline constexpr auto kDynamicRangeWords =
    std::to_array<std::string_view>({"hdr10", "hdr10+", "dv", "dolby", "vision", "hi10p", "ma10p", "10bit", "8bit"});
inline constexpr auto kCodecWords =
    JoinWords(std::to_array<std::string_view>(
                  {"x264", "x265", "h264", "h265", "hevc", "av1", "avc", "vc-1", "vc1", "mpeg2", "xvid", "divx"}),
              kDynamicRangeWords);
inline constexpr auto kAudioWords =
    std::to_array<std::string_view>({"aac", "ac3", "ac3d", "eac3", "ddp", "dd", "dts", "truehd", "flac", "opus",
                                     "atmos", "ma", "mp3", "vorbis", "ogg", "5.1", "7.1", "2.0"});
inline constexpr auto kContainerWords =
    std::to_array<std::string_view>({"mkv", "mp4", "avi", "mov", "m4v", "ts", "m2ts", "wmv", "webm", "rmvb"});
inline constexpr auto kExtraKindWords =
    std::to_array<std::string_view>({"sample", "trailer", "menu", "extra", "extras", "bonus", "preview", "making",
                                     "demo", "ova", "oad", "sp", "演示片", "演示", "映前秀"});
// Language and edition words of a release, and the language words that are
// one only inside a release tail.
inline constexpr auto kLanguageWords = std::to_array<std::string_view>(
    {"中字",    "中英字幕", "字幕", "内嵌字幕", "外挂字幕", "双语",  "国粤双语", "国语",
     "粤语",    "默认粤语", "官中", "简中",     "繁中",     "gb",    "gb_mp4",   "big5",
     "gb_big5", "chs",      "cht",  "jpn",      "eng",      "multi", "vostfr",   "dualaudio"});
inline constexpr auto kEditionWords =
    std::to_array<std::string_view>({"导演剪辑版", "加长版", "剧场版", "劇場版", "电影版", "映画", "特典", "无水印",
                                     "修复版", "remastered", "remaster", "extended", "theatrical", "uncut", "imax"});
inline constexpr auto kTailLanguageWords =
    std::to_array<std::string_view>({"german", "french", "truefrench", "vostfr", "vff", "vfq", "italian", "ita",
                                     "spanish", "rus", "russian", "swissgerman", "multisub"});
// Episode and season words, in Unicode lower case: "Episode 5", "Серия 11",
// "odc. 10" (Polish), "Folge 5" (German), "Bölüm 5" (Turkish), "Díl 5"
// (Czech); "Staffel 2", "сезон 2", "Temporada 2"; "05 сер." and "60.Bölüm"
// with the number before.
inline constexpr auto kEpisodeWords = std::to_array<std::string_view>(
    {"episode",    "episodes", "ep",       "eps",      "episodio", "épisode", "episódio", "afl",
     "aflevering", "cap",      "capitulo", "capítulo", "folge",    "odc",     "odcinek",  "серия",
     "эпизод",     "seria",    "seriya",   "bölüm",    "bolum",    "díl",     "epizoda",  "puntata"});
inline constexpr auto kSeasonWords = std::to_array<std::string_view>(
    {"season", "saison", "temporada", "stagione", "staffel", "sezon", "сезон", "sezona", "řada", "seizoen"});
inline constexpr auto kEpisodeWordsAfterNumber = std::to_array<std::string_view>({"сер", "серия", "bölüm", "bolum"});
// OVA2, SP01: the word, then one to four digits.
inline constexpr auto kNumberedSpecialWords = std::to_array<std::string_view>({"ova", "oad", "sp"});
// OP, ED2, NCOP_EP3: the word, then an optional number after "e", "ep",
// "_e" or "_ep".
inline constexpr auto kOpeningEndingWords = std::to_array<std::string_view>({"op", "ed", "ncop", "nced"});

// "(?i)^(?:w1|w2|...|forms)$": any one of the words (spelt literally) or of
// the forms (a pattern alternation).
std::string WholeWords(std::span<const std::string_view> words, std::string_view forms = {});
// "(?i)^(?:w1|w2|...)" followed by the rest of a pattern.
std::string WordsThen(std::span<const std::string_view> words, std::string_view rest);

// The patterns shared by the evidence rules, compiled once on first use and
// only read afterwards.
struct RulePatterns {
  // Episodes and seasons.
  Pattern season_episode{R"((?i)^s(\d{1,4})ep?(\d{1,5})(?:(?:[-~&]e?|e)(\d{1,4}))?(?:[e&]\d{1,4})*(?:v\d{1,2})?$)"};
  // 1x02, 1x02-03, 1x02x03x04 and 1x02and03: the last number ends the range; S01x02,
  // S01xE02 and a season named by its year, 2009x02 (a picture size such as
  // 1920x1080 matches too and is told apart by its caller).
  Pattern cross_episode{
      R"((?i)^[st]?(\d{1,2}|\d{4})xe?(\d{1,4})(?:(?:[-~]|and)?x?\d{1,4})*?(?:(?:[-~]|and)?x?(\d{1,4}))?$)"};
  // E01, E01-02 and E1-S6E2 (the season repeated before the range's end).
  Pattern e_number{R"((?i)^e(\d{1,5})(?:[-~]?(?:s\d{1,4})?e?(\d{1,4}))?(?:v\d{1,2})?$)"};
  Pattern ep_number{R"((?i)^ep(\d{1,5})(?:[-~]?ep?(\d{1,4}))?(?:v\d{1,2})?$)"};
  // "Episode 5", "Ep 5", "#05": an episode word or sign, then the number.
  Pattern episode_word{R"((?i)^(?:episodes?|eps?|episodio|épisode|ÉPISODE)$)"};
  // "Episode8": the word with its number written onto it.
  Pattern glued_episode_word{R"((?i)^(?:episode|episodio|épisode|ÉPISODE)(\d{1,4})$)"};
  // "4of5": an episode of a count, written as one word.
  Pattern glued_episode_of_count{R"((?i)^(\d{1,3})of(\d{1,3})$)"};
  // S0615 and 01E06: the season's two digits and the episode's, the S or
  // the E between them their only mark.
  Pattern season_episode_digits{R"((?i)^(?:s(\d{2})(\d{2})|(\d{1,2})e(\d{2,3}))$)"};
  Pattern hash_episode{R"((?i)^#(\d{1,4})(?:v\d{1,2})?$)"};
  // "2nd Season", "Second Season": the ordinal before the season word.
  Pattern season_ordinal{R"((?i)^(?:(\d{1,2})(?:st|nd|rd|th)|(first|second|third|fourth|fifth|sixth))$)"};
  Pattern version_mark{R"((?i)^v\d{1,2}$)"};
  Pattern numbered_wa_episode{R"(^(\d{1,4})話$)"};
  Pattern cjk_episode{R"(^第([0-9一二三四五六七八九十百零〇两]+)(?:集|话|話|回)$)"};
  Pattern embedded_cjk_episode{R"(^(.*?)(第([0-9一二三四五六七八九十百零〇两]+)(?:集|话|話|回))(.*)$)"};
  Pattern cjk_season{R"(第([0-9一二三四五六七八九十百零〇两]+)(?:季|期))"};
  // The title of a Han title with its episode written onto it (某道EP22,
  // 某回战第2季05, 某演义03, 某综艺第10期), without the episode.
  Pattern han_title_episode_title{
      R"((?i)^(.*?\p{Han})(?:第[0-9一二三四五六七八九十百零〇两]+[季期])?(?:ep?)?\d{0,4}$)"};
  // S2, Season2, Saison2, SE01.
  Pattern season_token{R"((?i)^s(?:eason|aison|e)?0?(\d{1,2})$)"};
  Pattern episode_range{R"(^(\d{1,4})[-~](\d{1,4})(?:集)?$)"};
  Pattern range_end{R"((?i)^(\d{1,4})(?:end)?$)"};
  Pattern title_trailing_number{R"((?i)^(.+?)(\d{1,4})(?:v\d+)?$)"};
  Pattern number_before_title{R"(^(\d{1,4})(.+)$)"};
  Pattern title_season_digits{R"(^(.+?)(\d{1,2})$)"};
  Pattern embedded_season_episode{R"((?i)^(.*?)(s(0?\d{1,2})e(\d{1,4})(?:[-~]?e?(\d{1,4}))?)(.*)$)"};
  Pattern picture_size{R"((?i)^\d{3,4}x\d{3,4}$)"};
  // "03(61)": an episode, then its absolute number.
  Pattern bracket_episode_absolute{R"(^\d{1,4}\(\d{1,4}\)$)"};
  Pattern bracket_date{R"(^(?:18[8-9]\d|19\d\d|20\d\d)[.\-_/]\d{1,2}[.\-_/]\d{1,2}$)"};
  Pattern title_range_pack{R"(^(.+?)(\d{1,4})[-~](\d{1,4})(?:\.(?:\d{3,4}p|2k|4k|8k).*)?$)"};
  Pattern version_or_season_noise{R"((?i)(?:\d{2,4}版|s\d{1,2}|season\d{1,2}))"};
  Pattern episode_count{R"(^(?:共)?\d{1,5}(?:集|话)$)"};
  Pattern season_only_folder{
      R"((?i)^(?:season[\s._-]*\d{1,2}|s\d{1,2}|第[0-9一二三四五六七八九十百零〇两]+(?:季|期))(?:\s*(?:\[[^\]]+\]|\([^)]*\)))?$)"};

  // Release facts.
  Pattern resolution_word{WholeWords(kResolutionWords, kResolutionForms)};
  // A resolution written without its "p", alone in a bracket: [1080].
  Pattern bare_resolution{R"(^(?:480|576|720|1080|2160)$)"};
  Pattern source_word{WholeWords(kSourceWords)};
  Pattern codec_word{WholeWords(kCodecWords)};
  // DDP5.1, AAC2.0: the codec and channel count before the dot, one token.
  Pattern audio_layout_head{R"((?i)^(?:dd|ddp|eac3|ac3|aac|dts|truehd|flac|opus|atmos|lpcm|pcm)[1-9]$)"};
  Pattern audio_word{WholeWords(kAudioWords)};
  // Language words that are a release fact only inside a release tail.
  Pattern tail_language_word{WholeWords(kTailLanguageWords)};
  Pattern container_word{WholeWords(kContainerWords)};
  Pattern two_digit_version_year{R"(^(\d{2})版$)"};
  Pattern year_version{R"(^(18[8-9]\d|19\d\d|20\d\d)版$)"};
  Pattern year_with_nian{R"(^(18[8-9]\d|19\d\d|20\d\d)年$)"};
  Pattern title_trailing_year{R"(^(.+?)(18[8-9]\d|19\d\d|20\d\d)$)"};
  Pattern numeric_date_prefix{R"(^\d{1,2}\.\d{1,2}$)"};

  // Specials.
  Pattern numbered_special{WordsThen(kNumberedSpecialWords, R"((\d{1,4})$)")};
  Pattern extra_kind{WholeWords(kExtraKindWords)};
  Pattern opening_ending{WordsThen(kOpeningEndingWords, R"((?:(?:_?ep?)?(\d{1,4}))?$)")};
  Pattern course_part{R"((?i)^p\d{1,3}$)"};

  // Any numbered Latin episode form, any numbered CJK episode or season form.
  Pattern any_episode_form{
      AnyOf({&season_episode, &cross_episode, &embedded_season_episode, &ep_number, &e_number, &hash_episode})};
  Pattern any_cjk_form{AnyOf({&numbered_wa_episode, &cjk_episode, &embedded_cjk_episode, &cjk_season})};
};

const RulePatterns& Patterns();

// Every match of episode_range opens with a digit and holds a - or a ~; any
// other text needs no run of it.
inline bool MayBeEpisodeRange(std::string_view text) {
  return StartsWithAsciiDigit(text) && FindAnyByte(text, "-~") != std::string_view::npos;
}
// Every match of season_only_folder opens with s, S, a long s (C5 BF) or 第
// (E7 AC AC).
inline bool MayBeSeasonOnlyFolder(std::string_view text) {
  const unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  return c == 's' || c == 'S' || c == 0xC5 || c == 0xE7;
}

}  // namespace medianame::rules

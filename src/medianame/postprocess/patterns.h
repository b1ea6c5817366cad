/*
 * Holds the regular expressions that title cleaning and its neighbours share, reached through one
 * accessor. Patterns anchored with ^ and $ judge a whole token or title, those with only $ cut a
 * tail, and a leading lazy group captures the part to keep. Callers often test for a cheap hint
 * first, such as a digit or 第, so a changed pattern may need its caller's check changed too.
 */
#pragma once

#include <string_view>

#include "medianame/pattern.h"

namespace medianame::postprocess {

// The patterns of title cleaning, search titles and post-processing,
// compiled once on first use and only read afterwards.
struct PostPatterns {
  Pattern season_marker{R"((?i)\b(?:season|s)\s*0?\d{1,2}\b)"};
  Pattern cjk_season{R"(第[0-9一二三四五六七八九十百零〇两]+(?:季|期))"};
  Pattern complete_word{R"(\b(?:全集|合集)\b)"};
  // The character before the digits is captured so that a replacement can restore it.
  Pattern cjk_trailing_digits{R"(([\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}])\d{1,4}$)"};
  // Unlike the pattern above, it must fit the whole text and wants two or more CJK characters:
  // "某剧2" gives "某剧".
  Pattern cjk_title_number{R"(^([\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}]{2,})\d{1,4}$)"};
  Pattern leading_number{R"(^\d{1,4}\s+(.+)$)"};
  Pattern audio_count{R"((?i)^\d+audio$)"};
  Pattern multi_language_word{R"((?i)^(?:multisub|multilang|dubbed|dub|raws?)$)"};
  Pattern bitrate_token{R"((?i)^\d{3,5}k$)"};
  Pattern full_pack_token{R"(^全\d{1,4}(?:季|集)$)"};
  Pattern dubbed_series_pack{R"(^(.+?)国配剧集(?:\s+共\d{1,4}集)?$)"};
  Pattern series_pack{R"(^(.+?)\s*剧集$)"};
  Pattern cjk_part_suffix{R"(^(.+?)第[0-9一二三四五六七八九十百零〇两]+部$)"};
  Pattern episode_count_tail{
      R"((?:动画)?\s*\d{1,4}集(?:\s*(?:国语|粤语|日语|英语)版?)?(?:\s*(?:4K|2160P|1080P|720P|HD))?$)"};
  Pattern audio_track_tail{R"((?:国台粤日|国粤日|国台粤|国粤|国日|国英|台粤日|台粤|台日|粤日)(?:音轨|双语)$)"};
  Pattern language_version_tail{R"((?:国语|粤语|日语|英语)版?(?:中字|字幕)?$)"};
  Pattern subtitle_tail{R"((?:蓝光)?(?:外挂|内封|内嵌|特效)?(?:中英|简繁英|简繁|双语)?(?:中字|字幕)$)"};
  // A separator must stand before the number: "Film.1080" loses it, "Film1080" does not.
  Pattern resolution_tail{R"((?:\s|[._-])(?:480|576|720|1080|2160|4320)$)"};
  Pattern packaging_only_title{
      R"((?i)^(?:(?:hd|bd)\s*(?:中英|简繁英|简繁|双语)?(?:中字|双字|字幕)|(?:外挂|内嵌|内封|特效)(?:中英|简繁英|简繁|双语)?(?:中字|双字|字幕)?|高码杜比音|(?:hd)?(?:2k|4k|8k)\d{2,3}(?:fps|帧))$)"};
  Pattern included_sequel_tail{R"(含疾风传$)"};
  Pattern chinese_subtitle_word{R"(中文字幕)"};
  Pattern special_collection{R"((?i)\bTGC\s+SPECIAL(?:\s+COLLECTION)?(?:\s+\d+)?\b)"};
  Pattern numbered_collection{R"(^(\d{1,3})TGC(?:\s+COLLECTION)?$)"};
  Pattern edition_descriptor{
      R"((?i)^(?:(?:\d{2,3}\s*(?:分钟|min|mins?|minutes?))\s*)?(?:加长版|导演剪辑版|剧场版|未分级版|完整版|特别版|修复版|extended|director'?s?\s*cut|uncut)(?:\s*版)?$)"};
  Pattern arc_title{R"(^(.+?)\s+-\s+(.+)$)"};
  Pattern collection_container{
      R"((?:合集|珍藏版|全系列|系列\s*\d+\s*[-~]?\s*\d*部|电影合集|剧集合集|动画合集|经典合集|电影系列|动画系列|剧集系列))"};
  Pattern duration_only{R"(^时长(?:\s*\d+){1,4}$)"};
  Pattern resolution_suffix{R"((?i)^(.+?)(?:(?:480|576|720|1080|2160|4320)p|(?:2k|4k|8k))$)"};
  Pattern subtitle_suffix{R"((?i)^(.+?)(?:bd|hd)?(?:中英|简繁英|简繁|双语)?(?:中字|双字|字幕)(?:\d{3,4}高清)?$)"};
  Pattern frame_rate_suffix{R"((?i)^(.+?)(?:hd)?(?:2k|4k|8k)\d{2,3}(?:fps|帧)$)"};
  // The year goes only together with its 年 or 版: "某片2019版" gives "某片", "某片2019" does not match.
  Pattern year_edition_suffix{R"(^(.+?)(?:19\d\d|20\d\d)(?:年|版)$)"};
  // An edition glued to the title: a running time, uncut, full or extended.
  Pattern edition_suffix{
      R"(^(.+?)\s*(?:\d{2,3}\s*分钟版?|(?:无删减)?(?:加长版|导演剪辑版|未分级版|完整版|特别版|修复版)|无删减版?)$)"};
  Pattern trailing_digits{R"(\d+$)"};
  Pattern year_supplement{R"(^(?:19\d\d|20\d\d).*(?:附映篇)$)"};
  Pattern series_version_noise{R"((?i)(?:\d{2,4}版|s\d{1,2}|season\s*\d{1,2}))"};
  // Members are initialized in the order they are declared, so this one must stay below the
  // patterns it takes.
  Pattern any_archive_tail{AnyOf({&included_sequel_tail, &episode_count_tail, &audio_track_tail, &language_version_tail,
                                  &subtitle_tail, &resolution_tail})};
  Pattern any_title_suffix{AnyOf({&subtitle_suffix, &frame_rate_suffix, &year_edition_suffix})};
};

// The reference stays valid until the program ends.
const PostPatterns& Patterns();

}  // namespace medianame::postprocess

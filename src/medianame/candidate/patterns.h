#pragma once

#include "medianame/pattern.h"

namespace medianame::candidate {

// The patterns of the title stages, compiled once on first use.
struct CandidatePatterns {
  Pattern trailing_episode_number{R"((?i)^(.+?)(\d{1,4})(?:v\d+)?$)"};
  Pattern episode_range_segment{R"(^\s*\d{1,4}\s*[-~]\s*\d{1,4}(?:集)?\s*$)"};
  Pattern whole_pack_segment{R"(^全\d{1,4}(?:季|集)$)"};
  Pattern embedded_sxxexx{R"((?i)^(.*?)(s\d{1,2}e\d{1,4}(?:[-~]?e?\d{1,4})?)(.*)$)"};
  Pattern embedded_cjk_episode{R"(^(.*?)(第([0-9一二三四五六七八九十百零〇两]+)(?:集|话|話|回))(.*)$)"};
  Pattern year_token{R"(^(18[8-9]\d|19\d\d|20\d\d)$)"};
  Pattern four_digit{R"(^\d{4}$)"};
  Pattern small_number{R"(^\d{1,2}$)"};
  Pattern leading_number_alias{R"(^(?:0\d{1,3}|\d{2,4})\s+(.+)$)"};
  Pattern attached_resolution_tail{R"((?i)^(.+?)(?:(?:480|576|720|1080|2160|4320)p|(?:2k|4k|8k))$)"};
  Pattern attached_year_tail{R"(^(.+?)(18[8-9]\d|19\d\d|20\d\d)$)"};
  Pattern release_token{
      R"((?i)^(?:\d{3,4}p|2k|4k|8k|uhd|fhd|hd|hdr|bd(?:480|576|720|1080|2160|4320)p|hd(?:480|576|720|1080|2160|4320)p|webrip|webdl|web-dl|bluray|bdrip|bd|dvd|dvdrip|remux|hdtv|itunes|nf|x26[45]|h26[45]|hevc|av1|avc|aac|ac3|eac3|ddp|dd|dts|truehd|flac|opus|atmos|ma|5\.1|7\.1|2\.0|mkv|mp4|www.*|.*\.(?:com|net|org|cn|cc|me|tv|info))$)"};
  Pattern episode_marker_token{
      R"((?i)^(?:\d{1,4}(?:v\d+)?|e\d{1,4}|ep\d{1,4}|s\d{1,2}e\d{1,4}|(?:bdbox_)?sp\d{1,4}|ova\d{0,4}|oad\d{0,4}|ncop\d{0,4}(?:\s+ver\.?\s*\d+)?|nced\d{0,4}(?:\s+ver\.?\s*\d+)?|op\d{0,4}|ed\d{0,4}|menu|sample|trailer|extra(?:\s+session)?|extras|bonus)$)"};
  Pattern title_extension{R"((?i)^(?:perview|preview|drama)\d{1,4}$)"};
  Pattern year_edition{R"(^(?:19\d\d|20\d\d)版$)"};
  Pattern bare_year{R"(^(?:19\d\d|20\d\d)年?$)"};
  Pattern packaging_descriptor{
      R"((?i)^(?:(?:2k|4k|8k|uhd|fhd|hd|hdr|bd)\s*)?(?:公映)?(?:\d{2,3}\s*分钟)?(?:国语|粤语|日语|英语|原声)?(?:中字|双字|字幕|无水印|特效字幕|中英双字|中英字幕)?$)"};
  // A label of what a release is ("国漫", "★04月新番★"): a category or the
  // season a group subtitled it in.
  Pattern category_label{
      R"(^[★☆]*(?:(?:\d{1,2}|[一二三四五六七八九十]{1,3})月)?(?:新番|国漫|日漫|美漫|韩漫|国产动漫)[★☆]*$)"};
  Pattern collection_owner{R"(([\p{Han}]{2,8})(?:电影|作品)合集)"};
  // What follows the owner at the start of a value: a year, then the rest.
  Pattern owner_year_rest{R"(^(19\d\d|20\d\d)(.+)$)"};
  Pattern cjk_latin_split{R"(^([\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}]+)([A-Za-z].*)$)"};
  Pattern ranking_collection;

  CandidatePatterns();
};

const CandidatePatterns& Patterns();

}  // namespace medianame::candidate

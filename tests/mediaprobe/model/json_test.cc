/*
 * These tests pin the exact JSON text of the model records: which fields vanish at their zero
 * value, which are still written, and in what order the keys come. Records are filled field by
 * field, dumped and compared as whole strings, so a renamed, moved or added key fails the test.
 */
#include <gtest/gtest.h>

#include "mediaprobe/model/media_info.h"
#include "mediaprobe/model/subtitle_scan_result.h"

namespace mediaprobe::model {
namespace {
namespace json_test_cc {

// Brings the JSON conversion of the model types into play: each record passed in becomes a
// util::Json argument first, then text.
std::string Dump(const util::Json& j) { return util::DumpJson(j); }

// A false flag is still written, so a reader can tell "no" from "not given"; empty strings, zero
// numbers and empty track lists leave no key behind.
TEST(ModelJson, ZeroValuesAreLeftOutExceptTheFlags) {
  MediaInfo no_video;
  EXPECT_EQ(Dump(no_video), R"({"canPlay":false})");
  no_video.Reason = "no video stream";
  EXPECT_EQ(Dump(no_video), R"({"canPlay":false,"reason":"no video stream"})");
  EXPECT_EQ(Dump(VideoInfo{}), "{}");
  EXPECT_EQ(Dump(AudioInfo{}), "{}");
  EXPECT_EQ(Dump(SubtitleInfo{}), R"({"isDefault":false,"isForced":false,"isExternal":false})");
  EXPECT_EQ(Dump(SubtitleScanResult{}), R"({"isBilingual":false})");
}

// The fields are set to non-zero values so that their keys appear; AudioInfo writes no flags,
// unlike SubtitleInfo.
TEST(ModelJson, FullRecordsKeepTheirKeyOrder) {
  VideoInfo video;
  video.TrackID = "0";
  video.Format = "hevc";
  video.Profile = "Main 10";
  video.Width = 1920;
  video.Height = 1080;
  video.Bitrate = 8000000;
  // The division gives a double that must keep its full precision in the output:
  // 23.976023976023978, not a rounded 23.976.
  video.FrameRate = 24000.0 / 1001;
  video.ColorDepth = 10;
  video.DynamicRange = "HDR10";
  AudioInfo audio;
  audio.TrackID = "1";
  audio.Index = 1;
  audio.Format = "aac";
  audio.Language = "eng";
  audio.Title = "Main";
  SubtitleInfo sub;
  sub.TrackID = "2";
  sub.Index = 2;
  sub.Format = "subrip";
  sub.Language = "chi";
  sub.IsDefault = true;
  MediaInfo info;
  info.CanPlay = true;
  info.Container = "mkv";
  info.DurationSecond = 1235;
  info.Width = 1920;
  info.Height = 1080;
  info.VideoCodec = "hevc";
  info.VideoTracks = {video};
  info.AudioTracks = {audio};
  info.Subtitles = {sub};
  // The expected text is split over several raw literals that the compiler joins without a
  // separator, so each comma between keys must stand inside a literal.
  EXPECT_EQ(Dump(info),
            R"({"canPlay":true,"container":"mkv","durationSecond":1235,"width":1920,"height":1080,"videoCodec":"hevc",)"
            R"("videoTracks":[{"trackId":"0","format":"hevc","profile":"Main 10","width":1920,"height":1080,)"
            R"("bitrate":8000000,"frameRate":23.976023976023978,"colorDepth":10,"dynamicRange":"HDR10"}],)"
            R"("audioTracks":[{"trackId":"1","index":1,"format":"aac","language":"eng","title":"Main"}],)"
            R"("subtitles":[{"trackId":"2","index":2,"format":"subrip","language":"chi","isDefault":true,)"
            R"("isForced":false,"isExternal":false}]})");

  SubtitleScanResult scan;
  scan.Format = "srt";
  scan.Language = "zh";
  scan.SecondaryLanguage = "en";
  scan.ChineseVariant = "simplified";
  scan.Title = "chs";
  scan.FileName = "Movie.chs.srt";
  scan.IsBilingual = true;
  EXPECT_EQ(Dump(scan), R"({"format":"srt","language":"zh","secondaryLanguage":"en","chineseVariant":"simplified",)"
                        R"("title":"chs","fileName":"Movie.chs.srt","isBilingual":true})");
}

}  // namespace json_test_cc
}  // namespace
}  // namespace mediaprobe::model

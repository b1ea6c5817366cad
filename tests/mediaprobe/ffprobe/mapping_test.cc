/*
 * Tests the way from ffprobe's JSON to the media info used elsewhere: DecodeReport turns the text
 * into a typed report or an error, and MapReport derives container, duration, tracks and
 * playability from it. The two differ in strictness. Decoding refuses values of the wrong JSON
 * type, whereas mapping never fails and turns unusable values into zero, an empty string or a
 * reason for not playing. The helpers build a small report around the fields under test, so each
 * table row names just what matters to it.
 */
#include "mediaprobe/ffprobe/mapping.h"

#include <gtest/gtest.h>

#include "mediaprobe/ffprobe/report.h"

namespace mediaprobe::ffprobe {
namespace {
namespace mapping_test_cc {

model::MediaInfo MapJson(const std::string& json) {
  auto report = DecodeReport(json);
  // The message after << is evaluated only when the check fails, so error() is never called on a
  // report that holds a value.
  EXPECT_TRUE(report.has_value()) << report.error().message();
  // EXPECT_TRUE does not end the function, so a failed decode still needs something to return; an
  // empty MediaInfo lets the caller's checks fail without reading a missing report.
  return report ? MapReport(*report) : model::MediaInfo{};
}

// A report with one video stream made of `fields` (JSON members).
model::VideoInfo MapVideo(const std::string& fields) {
  // The size of 8 by 8 keeps the stream valid, so only the given fields matter. The comma is added
  // just for non-empty fields, since a trailing one would make the JSON invalid.
  auto info = MapJson(R"({"streams":[{"index":0,"codec_type":"video","width":8,"height":8)" +
                      std::string(fields.empty() ? "" : ",") + fields + "}]}");
  EXPECT_EQ(info.VideoTracks.size(), 1u);
  // Guards the index: the size check above reports a failure but lets the function run on.
  return info.VideoTracks.empty() ? model::VideoInfo{} : info.VideoTracks[0];
}

TEST(MapReport, DynamicRangeTable) {
  struct Case {
    std::string fields;
    std::string range;
  };
  // Transfer names are trimmed and compared without regard to case. An unknown or absent transfer
  // gives an empty range rather than SDR, so "not known" stays distinct from "known to be
  // standard". Dolby Vision may be named in the side data, a tag's name or value, the profile or
  // the codec name.
  const Case cases[] = {
      {R"("color_transfer":"smpte2084")", "HDR10"},
      {R"("color_transfer":" ARIB-STD-B67 ")", "HLG"},
      {R"("color_transfer":"bt709")", "SDR"},
      {R"("color_transfer":"bt470bg")", "SDR"},
      {R"("color_transfer":"smpte170m")", "SDR"},
      {R"("color_transfer":"smpte240m")", "SDR"},
      {R"("color_transfer":"iec61966-2-1")", "SDR"},
      {R"("color_transfer":"unknown")", ""},
      {"", ""},
      // Dolby Vision wins over the transfer wherever it is named.
      {R"("color_transfer":"smpte2084","side_data_list":[{"side_data_type":"DOVI configuration record"}])",
       "Dolby Vision"},
      {R"("color_transfer":"smpte2084","tags":{"HANDLER":"Dolby Vision"})", "Dolby Vision"},
      {R"("color_transfer":"smpte2084","tags":{"DOVI-profile":"8"})", "Dolby Vision"},
      {R"("codec_name":"hevc","codec_long_name":"x","profile":"dvhe.05")", "Dolby Vision"},
      {R"("codec_name":"dvh1")", "Dolby Vision"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapVideo(c.fields).DynamicRange, c.range) << c.fields;
}

TEST(MapReport, ColorDepthTable) {
  struct Case {
    std::string fields;
    int64_t depth;
  };
  // A positive bits_per_raw_sample wins, so "10" beats the 8 that yuv420p implies; empty or "0"
  // falls through to the pixel format. There the depth is read from the digits after the layout,
  // as in yuv420p10le, while the digits of nv12 or rgb24 are part of the name and leave the
  // default of 8. Without a format the depth is 0, meaning unknown.
  const Case cases[] = {
      {R"("bits_per_raw_sample":"10","pix_fmt":"yuv420p")", 10},
      {R"("bits_per_raw_sample":"","pix_fmt":"yuv420p")", 8},
      {R"("bits_per_raw_sample":"0","pix_fmt":"yuv420p10le")", 10},
      {R"("pix_fmt":"yuv444p12le")", 12},
      {R"("pix_fmt":"yuv420p16be")", 16},
      {R"("pix_fmt":"yuv422p14")", 14},
      {R"("pix_fmt":"p010le")", 10},
      {R"("pix_fmt":"p016le")", 16},
      {R"("pix_fmt":"P010LE")", 10},
      {R"("pix_fmt":"nv12")", 8},
      {R"("pix_fmt":"nv21")", 8},
      {R"("pix_fmt":"nv24")", 8},
      {R"("pix_fmt":"rgb24")", 8},
      {R"("pix_fmt":"gray10le")", 10},
      {R"("pix_fmt":"gray12le")", 12},
      {R"("pix_fmt":"ya16le")", 16},
      {R"("pix_fmt":"xyz12le")", 12},
      {R"("pix_fmt":"x2rgb10le")", 10},
      {R"("pix_fmt":"yuv420p9be")", 9},
      {R"("pix_fmt":"p210le")", 10},
      {R"("pix_fmt":"nv20le")", 8},
      {R"("pix_fmt":"rgb48le")", 8},
      {R"("pix_fmt":"bgr565le")", 8},
      {R"("pix_fmt":"gray")", 8},
      {R"("pix_fmt":" ")", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MapVideo(c.fields).ColorDepth, c.depth) << c.fields;
}

TEST(MapReport, FrameRateAndBitrate) {
  // 24000 / 1001 has no exact binary value, so this is compared with a tolerance; 25/1 below is
  // exact.
  EXPECT_NEAR(MapVideo(R"("avg_frame_rate":"24000/1001")").FrameRate, 23.976, 0.001);
  // A zero denominator makes the average unusable, and the r_frame_rate is taken in its place.
  // When both fail, or the rate is negative, the result is 0.
  EXPECT_NEAR(MapVideo(R"("avg_frame_rate":"0/0","r_frame_rate":"24000/1001")").FrameRate, 23.976, 0.001);
  EXPECT_EQ(MapVideo(R"("avg_frame_rate":"25/1")").FrameRate, 25);
  EXPECT_EQ(MapVideo(R"("avg_frame_rate":" 29.97 ")").FrameRate, 29.97);
  EXPECT_EQ(MapVideo(R"("avg_frame_rate":"30/0","r_frame_rate":"x")").FrameRate, 0);
  EXPECT_EQ(MapVideo(R"("avg_frame_rate":"-25/1")").FrameRate, 0);
  EXPECT_EQ(MapVideo(R"("bit_rate":" 4000000 ")").Bitrate, 4000000);
  EXPECT_EQ(MapVideo(R"("bit_rate":"-5")").Bitrate, 0);
  // Here "N/A" is tolerated and becomes 0, although the same text as a format duration makes
  // decoding fail.
  EXPECT_EQ(MapVideo(R"("bit_rate":"N/A")").Bitrate, 0);
}

TEST(MapReport, ContainerAndDuration) {
  struct Case {
    std::string format;
    std::string container;
    int64_t duration;
  };
  // Durations round to the nearest second with halves going up: 1234.5 gives 1235, 0.5 gives 1 and
  // 0.49 gives 0. Negative, infinite, non-numeric and too large values give 0, which avoids
  // converting a number that int64_t cannot hold. The format name is a comma-separated list of
  // aliases, trimmed and lowercased before it is matched, so "3gp , mov" is still mp4.
  const Case cases[] = {
      {R"({"format_name":"mov,mp4,m4a,3gp,3g2,mj2","duration":"1234.5"})", "mp4", 1235},
      {R"({"format_name":"matroska,webm","duration":"0.5"})", "mkv", 1},
      {R"({"format_name":"webm","duration":"0.49"})", "mkv", 0},
      {R"({"format_name":" MPEGTS ","duration":"7199.6"})", "ts", 7200},
      {R"({"format_name":"avi"})", "avi", 0},
      {R"({"format_name":"flv","duration":"-3"})", "flv", 0},
      {R"({"format_name":"3gp , mov"})", "mp4", 0},
      {R"({"format_name":"matroska","duration":"133333333333333333333333333333333333333333333333332.5"})", "mkv", 0},
      {R"({"format_name":"matroska","duration":"inf"})", "mkv", 0},
      {R"({"format_name":"matroska","duration":"nan"})", "mkv", 0},
  };
  for (const auto& c : cases) {
    auto info = MapJson(R"({"streams":[{"codec_type":"video","width":2,"height":2}],"format":)" + c.format + "}");
    EXPECT_EQ(info.Container, c.container) << c.format;
    EXPECT_EQ(info.DurationSecond, c.duration) << c.format;
  }
  // A report without a format section is still mapped; container and duration just keep their
  // empty values.
  auto bare = MapJson(R"({"streams":[{"codec_type":"video","width":2,"height":2}]})");
  EXPECT_EQ(bare.Container, "");
  EXPECT_EQ(bare.DurationSecond, 0);
}

TEST(MapReport, MainVideoStreamDecidesPlayability) {
  // The stream type is compared exactly, so "Video" with a capital is not a video stream. Without
  // one nothing else is filled in: the output holds only canPlay and the reason, although the
  // report names a format and a duration.
  auto no_video = MapJson(R"({"streams":[{"index":0,"codec_type":"audio","codec_name":"aac"},
      {"index":1,"codec_type":"subtitle"},{"index":2,"codec_type":"Video","width":8,"height":8}],
      "format":{"format_name":"mp4","duration":"10"}})");
  EXPECT_EQ(util::DumpJson(no_video), R"({"canPlay":false,"reason":"no video stream"})");

  // A cover picture arrives as a video stream marked attached_pic. It must not make an audio file
  // look playable, even though it has a valid size.
  auto cover_only = MapJson(R"({"streams":[{"index":0,"codec_type":"audio"},
      {"index":1,"codec_type":"video","codec_name":"mjpeg","width":300,"height":450,"disposition":{"attached_pic":1}}]})");
  EXPECT_EQ(cover_only.Reason, "no video stream");

  // One zero dimension is enough to refuse playback. Unlike the case without video, the rest is
  // still mapped, so a caller can show the container, the codec, the tracks and the duration (3.2
  // rounds to 3).
  auto zero = MapJson(R"({"streams":[{"index":0,"codec_type":"video","codec_name":"H264","width":0,"height":240},
      {"index":1,"codec_type":"audio","codec_name":"aac"},{"index":2,"codec_type":"subtitle","codec_name":"ass"}],
      "format":{"format_name":"mpegts","duration":"3.2"}})");
  EXPECT_FALSE(zero.CanPlay);
  EXPECT_EQ(zero.Reason, "invalid video dimensions");
  EXPECT_EQ(zero.Container, "ts");
  EXPECT_EQ(zero.VideoCodec, "h264");
  EXPECT_EQ(zero.DurationSecond, 3);
  EXPECT_EQ(zero.VideoTracks.size(), 1u);
  EXPECT_EQ(zero.AudioTracks.size(), 1u);
  EXPECT_EQ(zero.Subtitles.size(), 1u);

  // The first video stream that is no cover is the main one and provides codec and size. The cover
  // holds index 0, so the track ids start at "1": they follow the stream index, not the position
  // in the list.
  auto two = MapJson(R"({"streams":[
      {"index":0,"codec_type":"video","codec_name":"mjpeg","width":300,"height":450,"disposition":{"attached_pic":1}},
      {"index":1,"codec_type":"video","codec_name":"hevc","width":1920,"height":1080},
      {"index":2,"codec_type":"video","codec_name":"h264","width":640,"height":360}]})");
  EXPECT_TRUE(two.CanPlay);
  EXPECT_EQ(two.Reason, "");
  EXPECT_EQ(two.VideoCodec, "hevc");
  EXPECT_EQ(two.Width, 1920);
  EXPECT_EQ(two.Height, 1080);
  // The cover picture is no track a user can play.
  ASSERT_EQ(two.VideoTracks.size(), 2u);
  EXPECT_EQ(two.VideoTracks[0].TrackID, "1");
  EXPECT_EQ(two.VideoTracks[1].TrackID, "2");
}

TEST(MapReport, TrackTagsAndFlags) {
  // Tag names are trimmed and matched in any case. Of the values, the language is lowercased but
  // the title keeps its case, since it is shown as written: " ENG " becomes "eng" and " Main "
  // becomes "Main". The data stream belongs to no track list and is dropped.
  auto info = MapJson(R"({"streams":[{"index":0,"codec_type":"video","width":2,"height":2},
      {"index":1,"codec_type":"audio","codec_name":" AAC ","tags":{" Language ":" ENG ","TITLE":" Main "}},
      {"index":2,"codec_type":"audio","codec_name":"ac3"},
      {"index":3,"codec_type":"subtitle","codec_name":"subrip","tags":{"LANGUAGE":"Chi","title":"简体"},
       "disposition":{"default":1,"forced":0}},
      {"index":4,"codec_type":"subtitle","codec_name":"ass","disposition":{"default":0,"forced":2}},
      {"index":5,"codec_type":"data"}]})");
  // ASSERT rather than EXPECT, because the lines below index the list and must not run if it is
  // shorter.
  ASSERT_EQ(info.AudioTracks.size(), 2u);
  EXPECT_EQ(util::DumpJson(info.AudioTracks[0]),
            R"({"trackId":"1","index":1,"format":"aac","language":"eng","title":"Main"})");
  // Missing language and title are left out of the JSON instead of being written as empty strings.
  // Subtitle flags differ: once printed, false is written out as well.
  EXPECT_EQ(util::DumpJson(info.AudioTracks[1]), R"({"trackId":"2","index":2,"format":"ac3"})");
  ASSERT_EQ(info.Subtitles.size(), 2u);
  EXPECT_EQ(util::DumpJson(info.Subtitles[0]),
            R"({"trackId":"3","index":3,"format":"subrip","language":"chi","title":"简体","isDefault":true,)"
            R"("isForced":false,"isExternal":false})");
  EXPECT_FALSE(info.Subtitles[1].IsDefault);
  // Any non-zero disposition counts as set, here 2.
  EXPECT_TRUE(info.Subtitles[1].IsForced);
}

TEST(DecodeReport, RejectsValuesOfTheWrongType) {
  // Types are not converted: a quoted index, a fractional width and a duration given as a bare
  // number are all refused, and one bad field rejects the whole report.
  const std::string bad[] = {
      R"({"streams":[{"codec_name":5}]})",
      R"({"streams":[{"index":"0"}]})",
      R"({"streams":[{"width":1.5}]})",
      R"({"streams":[{"disposition":{"default":"1"}}]})",
      R"({"streams":[{"tags":{"language":1}}]})",
      R"({"streams":{}})",
      R"({"format":{"duration":12.5}})",
      R"({"format":{"duration":"N/A"}})",
      R"([1])",
      "not json",
  };
  for (const auto& json : bad) EXPECT_FALSE(DecodeReport(json).has_value()) << json;

  // Null is treated like an absent field and unknown members are skipped, so reports with
  // additional fields still decode.
  auto lenient = DecodeReport(R"({"streams":[{"codec_name":null,"extra":{"a":[1]}}],"format":null,"other":1})");
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(lenient->Streams.size(), 1u);
  EXPECT_FALSE(lenient->Format.has_value());
}

}  // namespace mapping_test_cc
}  // namespace
}  // namespace mediaprobe::ffprobe

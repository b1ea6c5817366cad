#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Tiny real media files for tests, made with the ffmpeg command line on first
// use and kept in the build folder, so later runs and other binaries reuse them.
//
// Names: "sdr_h264.mp4" (h264 320x240 at 24000/1001 with aac, 1 s),
// "feature.mkv" (h264 32x32, 2 h 19 min at one frame a minute, a few KB: as
// long as a film), "extended.mkv" (a longer feature.mkv, 2 h 59 min, with an
// eng aac track and an eng srt track), "hdr10.mkv" and "hlg.mp4" (hevc Main 10, PQ and HLG transfer), "bt709.mkv",
// "multitrack.mkv" (h264; aac tagged eng " Main Audio " and jpn "Commentary";
// srt tagged chi " Simplified " default and eng forced), "audio_only.mp4",
// "cover_art.m4a" (aac with a 300x450 attached picture), "sample.avi",
// "sample.ts", "sample.flv", "sample.webm", "zeros.mkv" (4096 zero bytes),
// "empty.mp4", "text.mp4" (a line of text), "truncated.ts" (the first 564
// bytes of sample.ts: a video stream without dimensions), "index_bomb.mp4"
// (some 600 bytes whose index claims 85 million samples), "huge_title.mp4"
// (a one-second video with a 30 MB title tag).
//
// Returns the file's absolute path; throws std::runtime_error for an unknown
// name or when ffmpeg fails.
std::string TestVideo(std::string_view name);

}  // namespace testsupport

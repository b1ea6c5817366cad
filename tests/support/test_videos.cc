/*
 * Makes media files on demand and caches them by name in a folder of the build tree. TestVideo
 * looks the name up in a table of recipes, returns the cached file if there is one, and otherwise
 * runs the recipe on a temporary name and renames the result. A recipe is a function that takes
 * the output path: it runs ffmpeg, writes fixed bytes, or does both in turn. The argument helpers
 * only build lists, so nothing is encoded until a recipe is called.
 */
#include "support/test_videos.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Bump when a recipe changes, so stale files are not reused.
constexpr std::string_view kCacheFolder = "test-videos-v1";

using Args = std::vector<std::string>;
using Recipe = std::function<void(const std::string& out)>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Runs ffmpeg with `args` between the common options and the output path, and waits for it. Its
// error output goes to a log beside the output, so that the exception can carry ffmpeg's own
// words. A file left at `out` is overwritten because of -y.
void RunFfmpeg(Args args, const std::string& out) {
  Args argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out);
  std::vector<char*> cargv;
  // These pointers lead into the strings of `argv`, which must stay unchanged until the spawn has
  // returned.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::string log = out + ".log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start ffmpeg");
  int status = 0;
  // A signal can interrupt the wait before the child has ended, and then `status` is not yet set.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string errors = ReadFile(log);
  // Removed before the status is looked at, so a failed run leaves no log behind either.
  fs::remove(log);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("ffmpeg failed for " + out + ": " + errors);
}

Args Video(std::string_view rate = "25") {
  return {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=" + std::string(rate) + ":duration=1"};
}
Args Audio() { return {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}; }

// Joins the parts in order. The order matters to ffmpeg: inputs are numbered as they appear, and
// options placed after the last input apply to the output.
Args Concat(std::initializer_list<Args> parts) {
  Args all;
  for (const Args& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The arguments are captured by value, since the recipe is kept in the table long after the
// caller's list is gone.
Recipe Ffmpeg(Args args) {
  return [args](const std::string& out) { RunFfmpeg(args, out); };
}

Recipe Hevc10(std::string_view transfer) {
  return Ffmpeg(
      Concat({Video(),
              {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
               "-color_trc", std::string(transfer), "-colorspace", "bt2020nc", "-x265-params", "log-level=error"}}));
}

const Args kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

// Runs ffmpeg with the args that `make` builds from an input of a one-cue
// subtitle file, removed afterwards.
void RunWithCues(const std::string& out, const std::function<Args(const Args& subs)>& make) {
  // Named after the output, which carries the process id, so two processes making the same video
  // do not share a cue file.
  std::string cues = out + ".srt";
  WriteFile(cues, "1\n00:00:00,000 --> 00:00:00,900\nHello\n");
  try {
    RunFfmpeg(make({"-i", cues}), out);
  } catch (...) {
    // A failed ffmpeg run must not leave the cue file in the cache folder; the error itself goes
    // on to the caller.
    fs::remove(cues);
    throw;
  }
  fs::remove(cues);
}

// The inputs are numbered by their place in the list: 0 is the video, 1 and 2 the audio, 3 and 4
// the same cue file opened twice. The -map options turn them into five separate streams, and the
// metadata options then count within a kind, so s:a:1 is the second audio track. The spaces around
// two of the titles reach ffmpeg as written because no shell splits the arguments.
void MakeMultitrack(const std::string& out) {
  RunWithCues(out, [](const Args& subs) {
    return Concat({Video(),
                   Audio(),
                   Audio(),
                   subs,
                   subs,
                   {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s", "-map", "4:s"},
                   kH264,
                   {"-c:a",
                    "aac",
                    "-c:s",
                    "srt",  //
                    "-metadata:s:a:0",
                    "language=eng",
                    "-metadata:s:a:0",
                    "title= Main Audio ",  //
                    "-metadata:s:a:1",
                    "language=jpn",
                    "-metadata:s:a:1",
                    "title=Commentary",  //
                    "-metadata:s:s:0",
                    "language=chi",
                    "-metadata:s:s:0",
                    "title= Simplified ",  //
                    "-metadata:s:s:1",
                    "language=eng",
                    "-disposition:s:0",
                    "default",
                    "-disposition:s:1",
                    "forced"}});
  });
}

// A longer cut of feature.mkv with an audio and a subtitle track.
void MakeExtendedFeature(const std::string& out) {
  // 10740 seconds are 2 h 59 min, which at one frame a minute makes 179 frames. The audio and the
  // cue cover only the first second, so the picture alone gives the file its length.
  RunWithCues(out, [](const Args& subs) {
    return Concat(
        {{"-f", "lavfi", "-i", "color=c=black:size=32x32:rate=1/60:duration=10740"},
         Audio(),
         subs,
         {"-map", "0:v", "-map", "1:a", "-map", "2:s"},
         kH264,
         {"-c:a", "aac", "-c:s", "srt", "-metadata:s:a:0", "language=eng", "-metadata:s:s:0", "language=eng"}});
  });
}

Recipe Bytes(std::string content) {
  return [content](const std::string& out) { WriteFile(out, content); };
}

// An MP4 box: its size, its type, its payload; a full box's payload opens
// with its version and flags.
std::string U32(uint32_t v) {
  // Most significant byte first, as MP4 stores numbers; each cast keeps the low eight bits.
  // 85,000,000 is 0x0510FF40 and becomes the bytes 05 10 FF 40.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string U16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Box(std::string_view type, const std::string& payload) {
  // The size counts the eight bytes of size and type as well: a payload of 4 bytes gives a box of
  // 12. `type` must be four characters long, or a reader would look for the payload in the wrong
  // place.
  return U32(static_cast<uint32_t>(8 + payload.size())) + std::string(type) + payload;
}
// The version is the top byte of this number and the flags are the other three, so flags below 1
// << 24 mean version 0.
std::string FullBox(std::string_view type, uint32_t flags, const std::string& payload) {
  return Box(type, U32(flags) + payload);
}

// A few hundred bytes of MP4 whose one video track's index claims 85
// million one-byte samples in one chunk: ffprobe builds an index of
// gigabytes for it.
std::string IndexBomb() {
  // Used for the durations as well as for the sample count. With one tick per sample and 1000
  // ticks a second, the track claims 85,000 seconds and the tables agree with each other.
  constexpr uint32_t kSamples = 85'000'000;
  const std::string matrix =
      U32(0x10000) + U32(0) + U32(0) + U32(0) + U32(0x10000) + U32(0) + U32(0) + U32(0) + U32(0x40000000);
  const std::string mvhd = FullBox("mvhd", 0,
                                   U32(0) + U32(0) + U32(1000) + U32(kSamples) + U32(0x10000) + U16(0x100) +
                                       std::string(10, '\0') + matrix + std::string(24, '\0') + U32(2));
  // Width and height are 16.16 fixed point here, hence the shifts; the sample entry below repeats
  // 64 and 36 as plain 16-bit numbers.
  const std::string tkhd = FullBox("tkhd", 3,
                                   U32(0) + U32(0) + U32(1) + U32(0) + U32(kSamples) + std::string(16, '\0') + matrix +
                                       U32(64 << 16) + U32(36 << 16));
  const std::string mdhd = FullBox("mdhd", 0, U32(0) + U32(0) + U32(1000) + U32(kSamples) + U16(0x55c4) + U16(0));
  // The explicit length keeps the terminating zero of the name, which a plain literal would lose
  // on its way into the string.
  const std::string hdlr = FullBox("hdlr", 0, U32(0) + "vide" + std::string(12, '\0') + std::string("v\0", 2));
  const std::string avc1 =
      Box("avc1", std::string(6, '\0') + U16(1) + std::string(16, '\0') + U16(64) + U16(36) + U32(0x480000) +
                      U32(0x480000) + U32(0) + U16(1) + std::string(32, '\0') + U16(0x18) + U16(0xffff));
  // One entry per table is enough to claim any number of samples: stts gives them one duration,
  // stsc puts them in one chunk, and stsz gives a common size of 1, which makes a list of sizes
  // unnecessary. The file therefore stays small whatever kSamples is.
  const std::string stbl =
      Box("stbl", FullBox("stsd", 0, U32(1) + avc1) + FullBox("stts", 0, U32(1) + U32(kSamples) + U32(1)) +
                      FullBox("stsc", 0, U32(1) + U32(1) + U32(kSamples) + U32(1)) +
                      FullBox("stsz", 0, U32(1) + U32(kSamples)) + FullBox("stco", 0, U32(1) + U32(0)));
  const std::string minf = Box("minf", FullBox("vmhd", 1, std::string(8, '\0')) +
                                           Box("dinf", FullBox("dref", 0, U32(1) + FullBox("url ", 1, ""))) + stbl);
  const std::string trak = Box("trak", tkhd + Box("mdia", mdhd + hdlr + minf));
  return Box("ftyp", std::string("isom") + U32(512) + "isomiso2mp41") + Box("moov", mvhd + trak) +
         Box("mdat", std::string(8, '\0'));
}

// A one-second MP4 whose title tag is 30 MB.
void MakeHugeTitle(const std::string& out) {
  const std::string tags = out + ".txt";
  // 30 << 20 is 31,457,280 characters, far more than Linux takes as a single argument, so the
  // title goes in through a metadata file. That file is input 1, the one -map_metadata names.
  WriteFile(tags, ";FFMETADATA1\ntitle=" + std::string(30 << 20, 'T') + "\n");
  RunFfmpeg(Concat({Video(), {"-i", tags, "-map", "0:v", "-map_metadata", "1"}, kH264}), out);
  fs::remove(tags);
}

const std::map<std::string, Recipe, std::less<>>& Recipes() {
  // Built on the first call and never freed, so the table stays usable during program exit.
  // std::less<> lets TestVideo search with a string_view without making a string.
  static const auto* recipes = new std::map<std::string, Recipe, std::less<>>{
      {"sdr_h264.mp4", Ffmpeg(Concat({Video("24000/1001"), Audio(), kH264, {"-c:a", "aac"}}))},
      {"feature.mkv",
       Ffmpeg(Concat({{"-f", "lavfi", "-i", "color=c=black:size=32x32:rate=1/60:duration=8340"}, kH264}))},
      {"hdr10.mkv", Hevc10("smpte2084")},
      {"hlg.mp4", Hevc10("arib-std-b67")},
      {"bt709.mkv",
       Ffmpeg(Concat({Video(), kH264, {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"}}))},
      {"multitrack.mkv", MakeMultitrack},
      {"extended.mkv", MakeExtendedFeature},
      {"audio_only.mp4", Ffmpeg(Concat({Audio(), {"-c:a", "aac"}}))},
      {"cover_art.m4a",
       Ffmpeg(Concat({Audio(),
                      {"-f", "lavfi", "-i", "color=c=red:size=300x450:duration=1", "-map", "0:a", "-map", "1:v",
                       "-frames:v", "1", "-c:a", "aac", "-c:v", "mjpeg", "-disposition:v:0", "attached_pic"}}))},
      {"sample.avi", Ffmpeg(Concat({Video(), {"-c:v", "mpeg4"}}))},
      {"sample.ts", Ffmpeg(Concat({Video(), kH264, {"-f", "mpegts"}}))},
      {"sample.flv", Ffmpeg(Concat({Video(), {"-c:v", "flv"}}))},
      {"sample.webm",
       Ffmpeg(Concat({Video(), {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "200k"}}))},
      {"zeros.mkv", Bytes(std::string(4096, '\0'))},
      {"empty.mp4", Bytes("")},
      {"text.mp4", Bytes("this is not a video\n")},
      {"index_bomb.mp4", Bytes(IndexBomb())},
      {"huge_title.mp4", MakeHugeTitle},
      {"truncated.ts", [](const std::string& out) { WriteFile(out, ReadFile(TestVideo("sample.ts")).substr(0, 564)); }},
  };
  return *recipes;
}

}  // namespace

std::string TestVideo(std::string_view name) {
  auto it = Recipes().find(name);
  if (it == Recipes().end()) throw std::runtime_error("unknown test video " + std::string(name));
  fs::path dir = fs::path(ZEQ_BUILD_DIR) / kCacheFolder;
  std::string path = (dir / name).string();

  // Recursive because the recipe for truncated.ts calls TestVideo for sample.ts while this thread
  // already holds the lock.
  static std::recursive_mutex mu;
  std::lock_guard lock(mu);
  // Only finished files bear the final name, so existing is enough. The content is not compared
  // with the recipe, which is why a changed recipe needs a new cache folder.
  if (fs::exists(path)) return path;
  fs::create_directories(dir);
  // Made under a name of this process (same extension, so ffmpeg picks the
  // same container) and renamed, so concurrent test binaries never see half a file.
  std::string partial = (dir / ("." + std::to_string(getpid()) + "-" + std::string(name))).string();
  it->second(partial);
  // Both names are in one folder, so the rename is a single step. If another process was first,
  // its file is replaced by one from the same recipe.
  fs::rename(partial, path);
  return path;
}

}  // namespace testsupport

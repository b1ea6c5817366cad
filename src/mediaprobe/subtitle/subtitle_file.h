#pragma once

#include <string>

#include "mediaprobe/subtitle/subtitles.h"
#include "util/error.h"

namespace mediaprobe::subtitle {

// Larger files are not read: no subtitle text is that big.
inline constexpr size_t kMaxSubtitleFileBytes = 16 << 20;

// A subtitle file's decoded text and what its reader made of it.
struct SubtitleFile {
  std::string Text;
  Subtitles Parsed;
};

// The whole file `path`, relative to the folder descriptor `dir` (AT_FDCWD
// for the working folder), as UTF-8 (see DecodeToUtf8). Only a regular file
// is opened, without following a link, and only up to kMaxSubtitleFileBytes.
util::Result<std::string> ReadSubtitleText(int dir, const std::string& path);

// Chooses the reader by the extension before anything is read, so a VobSub
// ".sub" is never loaded, then reads, decodes and parses the file.
util::Result<SubtitleFile> LoadSubtitleFile(int dir, const std::string& path);

}  // namespace mediaprobe::subtitle

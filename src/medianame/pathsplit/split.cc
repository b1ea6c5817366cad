#include "medianame/pathsplit/split.h"

#include <algorithm>
#include <array>

#include "medianame/chars.h"
#include "medianame/pattern.h"
#include "medianame/tokenize/tokenize.h"

namespace medianame::pathsplit {
namespace {
namespace split_cc {

const Pattern& CopyMarker() {
  static const Pattern* pattern = new Pattern(R"(\s*(?:(?:\(\s*1\s*\))|(?:（\s*1\s*）))+)");
  return *pattern;
}

// No file system holds a longer name or path (NAME_MAX and PATH_MAX of
// Linux); anything beyond them is not part of a real name and is not parsed.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPathBytes = 4096;
// Folders further up than this say nothing about the file; real libraries
// nest far less deeply.
constexpr size_t kMaxSegments = 32;

// The text cut to at most `limit` bytes at a character boundary.
std::string_view CutAtRune(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The last kMaxPathBytes of a path, starting at a component.
std::string_view PathTail(std::string_view path) {
  if (path.size() <= kMaxPathBytes) return path;
  size_t start = path.size() - kMaxPathBytes;
  size_t slash = path.find('/', start);
  if (slash != std::string_view::npos) return path.substr(slash + 1);
  while (start < path.size() && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
  return path.substr(start);
}

}  // namespace split_cc
}  // namespace

bool IsMediaExtension(std::string_view ext) {
  // Every extension of a video type in the common host MIME databases
  // (shared MIME-info, mime.types) and in the scanner's own additions, sorted.
  static constexpr auto kExtensions = std::to_array<std::string_view>(
      {"3g2",   "3ga",  "3gp",  "3gp2", "3gpp", "3gpp2", "avf",  "avi",   "axv",  "bdm",  "bdmv", "bik",  "bk2",
       "clpi",  "cpi",  "dif",  "divx", "dv",   "dvb",   "f4v",  "flc",   "fli",  "flv",  "fvt",  "fxm",  "gl",
       "lrv",   "lsf",  "lsx",  "m1u",  "m1v",  "m2t",   "m2ts", "m2v",   "m4s",  "m4u",  "m4v",  "mj2",  "mjp2",
       "mjpeg", "mjpg", "mk3d", "mkv",  "mng",  "moov",  "mov",  "movie", "mp2",  "mp4",  "mpe",  "mpeg", "mpg",
       "mpg4",  "mpl",  "mpls", "mpv",  "mts",  "mxu",   "nim",  "nsv",   "ogg",  "ogm",  "ogv",  "pyv",  "qt",
       "qtvr",  "rmvb", "rv",   "rvx",  "s11",  "s14",   "s1q",  "smk",   "smo",  "smov", "smpg", "ssw",  "sswf",
       "ts",    "uvh",  "uvm",  "uvp",  "uvs",  "uvu",   "uvv",  "uvvh",  "uvvm", "uvvp", "uvvs", "uvvu", "uvvv",
       "viv",   "vivo", "vob",  "webm", "wm",   "wmv",   "wmx",  "wvx",   "yt"});
  static_assert(std::ranges::is_sorted(kExtensions));
  std::array<char, 5> lower;
  static_assert(std::ranges::all_of(kExtensions, [](std::string_view e) { return e.size() <= 5; }));
  if (ext.size() < 2 || ext.size() > lower.size() + 1 || ext[0] != '.') return false;
  for (size_t i = 1; i < ext.size(); ++i) {
    const char c = ext[i];
    lower[i - 1] = c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
  }
  const std::string_view e(lower.data(), ext.size() - 1);
  // Nearly every video is one of these two.
  return e == "mkv" || e == "mp4" || std::ranges::binary_search(kExtensions, e);
}

std::vector<model::Segment> Split(std::string_view path) {
  std::string_view trimmed = Trim(path);
  std::string slashed;
  if (trimmed.find('\\') != std::string_view::npos) {
    slashed = trimmed;
    for (char& c : slashed) {
      if (c == '\\') c = '/';
    }
    trimmed = slashed;
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = split_cc::PathTail(trimmed);
  for (;;) {
    size_t slash = rest.find('/');
    std::string_view piece = Trim(rest.substr(0, slash));
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }

  if (pieces.size() > split_cc::kMaxSegments) pieces.erase(pieces.begin(), pieces.end() - split_cc::kMaxSegments);
  std::vector<model::Segment> segments;
  segments.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    model::Segment seg;
    seg.Index = static_cast<int>(i);
    seg.Raw = std::string(pieces[i]);
    std::string_view stem = pieces[i];
    if (i + 1 == pieces.size()) {
      size_t dot = stem.rfind('.');
      if (dot != std::string_view::npos && IsMediaExtension(stem.substr(dot))) {
        seg.IsFile = true;
        stem = stem.substr(0, dot);
      }
    }
    stem = split_cc::CutAtRune(stem, split_cc::kMaxNameBytes);
    // Every copy marker holds a 1 and a closing parenthesis.
    if (stem.find('1') != std::string_view::npos &&
        (stem.find(')') != std::string_view::npos || stem.find("）") != std::string_view::npos)) {
      std::string unmarked(stem);
      split_cc::CopyMarker().RemoveAll(&unmarked);
      seg.Stem = std::string(Trim(unmarked));
    } else {
      seg.Stem = std::string(Trim(stem));
    }
    seg.Tokens = tokenize::Tokenize(seg.Stem);
    segments.push_back(std::move(seg));
  }
  return segments;
}

}  // namespace medianame::pathsplit

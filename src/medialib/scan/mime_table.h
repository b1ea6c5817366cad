#pragma once

#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/error.h"

namespace medialib::scan {

// One extension (".mp4") and its MIME type.
using MimeEntry = std::pair<std::string, std::string>;

// MIME types by file extension, extendable at run time. A lookup tries the
// extension as given, then its lower-case form. Safe for concurrent use.
class MimeTable {
 public:
  // The first entry of an extension wins.
  explicit MimeTable(const std::vector<MimeEntry>& entries);

  // Registers the type for the extension and its lower-case form,
  // replacing earlier entries. Refuses an extension without a leading dot
  // and an empty type.
  util::Status AddExtensionType(std::string_view ext, std::string_view type);
  // "" when the extension has no type.
  std::string TypeByExtension(std::string_view ext) const;

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::string> exact_;
  std::unordered_map<std::string, std::string> lower_;
};

// The common types this service knows without a host MIME database; its
// only video types are .mp4 and .ogv.
const std::vector<MimeEntry>& BuiltinMimeTypes();

// Entries of a shared MIME-info globs2 text ("weight:type:*.ext"), simple
// extension globs only, in file order.
std::vector<MimeEntry> ParseGlobs2(std::string_view text);
// Entries of a mime.types text ("type ext1 ext2 ...", "#" comments).
std::vector<MimeEntry> ParseMimeTypes(std::string_view text);

// The host's MIME database: the first readable globs2 file of
// /usr/local/share/mime and /usr/share/mime, else every readable mime.types
// file (/etc, apache2, apache, httpd), in that order.
std::vector<MimeEntry> LoadHostMimeTypes();

// The process-wide table, built on first use from the host's database with
// the built-in types filling the extensions the host does not know.
MimeTable& PlatformMimeTable();

// Registers the video extensions of this service over the platform table
// (.ts video/mpeg, .m2ts, .avi, .mkv video/mkv, .webm video/webm, .mov,
// .rmvb); runs once per process.
void InitExtensionType();

// True for a type beginning with "video/" (case-sensitive).
bool IsSupportedMimeType(std::string_view type);

struct MimeLookup {
  std::string Type;  // "" when the name has no known extension
  bool IsVideo = false;
};
// The type of a file name by its extension (from the last "." on, when no
// "/" follows it), after InitExtensionType.
MimeLookup GetMimeTypeFromFilename(std::string_view name);

}  // namespace medialib::scan

/*
 * Finds a file name's MIME type by its extension and tells whether it is a video. The process-wide
 * table is filled in layers: host entries, built-in ones for the gaps, then this service's video
 * types, which replace both. GetMimeTypeFromFilename makes sure the last layer is in before it
 * looks up.
 */
#include "medialib/scan/mime_table.h"

#include <fmt/format.h>

#include <mutex>

#include "util/text.h"

namespace medialib::scan {

MimeTable::MimeTable(const std::vector<MimeEntry>& entries) {
  for (const auto& [ext, type] : entries) {
    if (ext.empty() || ext[0] != '.' || type.empty()) continue;
    exact_.try_emplace(ext, type);
    lower_.try_emplace(util::ToLower(ext), type);
  }
}

util::Status MimeTable::AddExtensionType(std::string_view ext, std::string_view type) {
  if (!ext.starts_with('.')) return util::Fail(fmt::format("mime: extension {:?} missing leading dot", ext));
  if (type.empty()) return util::Fail("mime: no media type");
  // One lock spans both maps, so no lookup sees the new type in only one of them.
  std::unique_lock lock(mu_);
  exact_[std::string(ext)] = type;
  lower_[util::ToLower(ext)] = type;
  return util::Ok();
}

std::string MimeTable::TypeByExtension(std::string_view ext) const {
  if (ext.empty()) return "";
  std::shared_lock lock(mu_);
  if (auto it = exact_.find(std::string(ext)); it != exact_.end()) return it->second;
  if (auto it = lower_.find(util::ToLower(ext)); it != lower_.end()) return it->second;
  return "";
}

MimeTable& PlatformMimeTable() {
  static MimeTable* table = [] {
    std::vector<MimeEntry> entries = LoadHostMimeTypes();
    const std::vector<MimeEntry>& builtin = BuiltinMimeTypes();
    // Appended after the host's entries because the constructor keeps the first entry of an
    // extension.
    entries.insert(entries.end(), builtin.begin(), builtin.end());
    // Never deleted, so the reference stays valid even while statics are destroyed at exit.
    return new MimeTable(entries);
  }();
  return *table;
}

void InitExtensionType() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const MimeEntry kVideoTypes[] = {
        {".ts", "video/mpeg"},
        {".m2ts", "video/mp2t"},
        {".avi", "video/x-msvideo"},
        {".mkv", "video/mkv"},
        {".webm", "video/webm"},
        {".mov", "video/quicktime"},
        {".rmvb", "video/vnd.rn-realvideo"},
    };
    for (const auto& [ext, type] : kVideoTypes) (void)PlatformMimeTable().AddExtensionType(ext, type);
  });
}

bool IsSupportedMimeType(std::string_view type) { return type.starts_with("video/"); }

MimeLookup GetMimeTypeFromFilename(std::string_view name) {
  InitExtensionType();
  // Searching for both characters stops at the last folder: "a.b/film" ends at "/" and has no
  // extension, "a/film.MKV" yields ".MKV".
  size_t at = name.find_last_of("./");
  if (at == std::string_view::npos || name[at] != '.') return {};
  std::string type = PlatformMimeTable().TypeByExtension(name.substr(at));
  if (type.empty()) return {};
  // Must be worked out before `type` is moved from below.
  bool video = IsSupportedMimeType(type);
  return {std::move(type), video};
}

}  // namespace medialib::scan

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "medialib/scan/scan_result.h"
#include "util/error.h"

namespace medialib::scan {

// The errno of a share or disk that does not answer (domain::
// IsShareTransportError) when the home-relative file `path` is opened and
// its first byte read now; none when it answers, or fails for another
// reason, which is then the file's own.
std::optional<int> SilentShareErrorAt(const std::string& user_id, const std::string& path);

// The share that holds `path`: the deepest mount point of the walk at or
// above it, else the walked folder.
std::string ShareOf(const std::string& path, const ScanResult& walk);

// The error of a pass that met shares that did not answer, naming each once
// with what the first one met.
util::Error SilentSharesError(const std::vector<SilentEntry>& shares);

}  // namespace medialib::scan

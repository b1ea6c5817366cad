#pragma once

#include <functional>
#include <memory>
#include <string>

#include "medialib/domain/media_library.h"
#include "medialib/scan/library_record.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::scan {

// What a library runner needs of its scanner: one pass at a time, the
// failure records, and the scan memory.
class LibraryScanner {
 public:
  virtual ~LibraryScanner() = default;

  // One pass; true when the catalogue was changed.
  virtual util::Result<bool> Scan(const util::Context& ctx) = 0;
  // Works for a copy of the record from now on (between passes).
  virtual void ReplaceLibrary(const domain::MediaLibrary& library) = 0;
  // Forgets the cache entry and the failure records but those of files past
  // a probe's bound; the records removed.
  virtual int ResetScanState() = 0;
  virtual int ClearMetaFailures() = 0;
  virtual bool ClearMetaFailure(const std::string& path) = 0;
  virtual void LogMetaFailures() = 0;
  // The runner was removed: from now on a pass stores and deletes nothing.
  virtual void Detach() = 0;
  // Runs before each store and delete of a pass; its failure ends the pass.
  virtual void SetWriteCheck(std::function<util::Status()> check) = 0;
  // The library's stored record; set before the first pass. Without one the
  // mount points live as long as the scanner and files are looked for in
  // this library alone.
  virtual void SetLibraryRecord(std::shared_ptr<LibraryRecord> record) = 0;
};

}  // namespace medialib::scan

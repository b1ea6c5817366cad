#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logging/structfmt/value.h"

namespace medialib::scan {

// The statistics of one pass of a library scanner.
struct ScanStats {
  int64_t ScannedFiles = 0;   // videos found by the walk
  int64_t ExistingFiles = 0;  // catalogue rows of the library compared
  int64_t ToAdd = 0;          // walked videos without a row
  int64_t Added = 0;          // items stored, series and seasons included
  int64_t ToDelete = 0;       // rows whose file was not found
  int64_t Deleted = 0;        // rows held for their files found gone
  int64_t ToRefresh = 0;      // rows whose file changed since its facts were read
  int64_t Refreshed = 0;      // rows whose file facts were read again
  int64_t MetaFailed = 0;     // files whose items or facts failed to be read
  int64_t MetaSkipped = 0;    // new or changed files skipped for an earlier failure
  bool CacheHit = false;      // ended at the unchanged-library test
  bool HasChanges = false;    // stored, refreshed or deleted catalogue items
  std::string Error;          // message of the ending error, "" on success
};

std::vector<logging::structfmt::Field> StructFields(const ScanStats& stats);

}  // namespace medialib::scan

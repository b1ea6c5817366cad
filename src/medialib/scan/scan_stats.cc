/*
 * Turns the statistics of a pass into named fields for the structured log, in the order the struct
 * declares them. A new member shows up there only once it is listed here too.
 */
#include "medialib/scan/scan_stats.h"

namespace medialib::scan {

std::vector<logging::structfmt::Field> StructFields(const ScanStats& s) {
  return {{"ScannedFiles", s.ScannedFiles},
          {"ExistingFiles", s.ExistingFiles},
          {"ToAdd", s.ToAdd},
          {"Added", s.Added},
          {"ToDelete", s.ToDelete},
          {"Deleted", s.Deleted},
          {"ToRefresh", s.ToRefresh},
          {"Refreshed", s.Refreshed},
          {"MetaFailed", s.MetaFailed},
          {"MetaSkipped", s.MetaSkipped},
          {"CacheHit", s.CacheHit},
          {"HasChanges", s.HasChanges},
          {"Error", s.Error}};
}

}  // namespace medialib::scan

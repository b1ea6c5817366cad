#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "medialib/scan/library_catalogue.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::runner {

// The part of one user's catalogue that a library's runner uses: its
// scanner's, and the library's video count and language refresh besides.
class RunnerCatalogue : public scan::LibraryCatalogue {
 public:
  virtual util::Result<uint64_t> GetLibraryVideoCountByPath(const std::string& user_id,
                                                            std::string_view library_path) = 0;
  // Fetches the TMDB texts of the library's items again; the number updated.
  virtual util::Result<int64_t> RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                                             const std::string& library_path) = 0;
};

}  // namespace medialib::runner

#pragma once

#include <mutex>
#include <string>
#include <string_view>

// The namespace is medialib::scantask rather than medialib::runtime so that
// `runtime::` keeps naming the shared runtime inside the library side.
namespace medialib::scantask {

// A kind of work of a library runner; empty for none.
using Type = std::string;
// A file-system pass, also the runner's periodic pass that nobody asked for.
inline constexpr std::string_view kFilesystemScan = "filesystem_scan";
inline constexpr std::string_view kMetadataLanguageRefresh = "metadata_language_refresh";

// Decides which kind of work a runner does next. At most one request is
// remembered; a language refresh waiting or running drops file-system
// requests. Every operation is atomic.
class Scheduler {
 public:
  // False when the request is dropped because of a language refresh.
  bool RequestFilesystemScan();
  // Never dropped; replaces a pending file-system request.
  void RequestLanguageRefresh();
  // At the start of a pass: the requested kind (a file-system pass when
  // none), which becomes the active one.
  Type Begin();
  // At the end of the pass that Begin answered `kind` for: whether another
  // request is pending.
  bool Finish(const Type& kind);

 private:
  std::mutex mu_;
  Type active_;
  Type requested_;
};

}  // namespace medialib::scantask

#include "medialib/scan/walk_digest.h"

#include <string_view>

namespace medialib::scan {
namespace {
namespace walk_digest_cc {

// 64-bit FNV-1a.
class Digest {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) state_ = (state_ ^ c) * 0x100000001b3ULL;
  }
  void Add(int64_t n) { Add(std::string_view(reinterpret_cast<const char*>(&n), sizeof n)); }
  void Add(util::SysTime t) { Add(static_cast<int64_t>(t.time_since_epoch().count())); }
  uint64_t value() const { return state_; }

 private:
  uint64_t state_ = 0xcbf29ce484222325ULL;
};

}  // namespace walk_digest_cc
}  // namespace

uint64_t WalkDigest(const ScanResult& walk) {
  walk_digest_cc::Digest digest;
  for (const KeptFile& file : walk.Files) {
    // The length first, so that no two lists of paths run together alike.
    digest.Add(static_cast<int64_t>(file.Path.size()));
    digest.Add(file.Path);
    digest.Add(file.Facts.Size);
    digest.Add(file.Facts.ModTime);
    digest.Add(file.Facts.ChangeTime);
  }
  return digest.value();
}

}  // namespace medialib::scan

/*
 * Checks a type against a fixed list of exceptions; any type not listed, unknown ones included,
 * counts as keeping its inode numbers.
 */
#include "util/file_system_kind.h"

namespace util {

bool KeepsInodesAcrossMounts(int64_t f_type) {
  constexpr int64_t kFuse = 0x65735546;
  constexpr int64_t kMsdos = 0x4d44;
  constexpr int64_t kExfat = 0x2011bab0;
  constexpr int64_t kSmb = 0x517b;
  constexpr int64_t kCifs = 0xff534d42;
  constexpr int64_t kSmb2 = 0xfe534d42;
  for (int64_t unstable : {kFuse, kMsdos, kExfat, kSmb, kCifs, kSmb2}) {
    if (f_type == unstable) return false;
  }
  return true;
}

}  // namespace util

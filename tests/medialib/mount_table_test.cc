// How a line of the mount table reads: the paths of a mount come escaped.
#include "medialib/app/mount_table.h"

#include <gtest/gtest.h>

#include <optional>

namespace medialib::app {
namespace {
namespace mount_table_test_cc {

TEST(MountTableTest, LinesReadWithTheirPathsUnescaped) {
  struct Case {
    const char* line;
    std::optional<MountEntry> entry;
  };
  const Case cases[] = {
      {"46 27 254:0 /tmp/src /home/u1/Films rw,relatime - ext4 /dev/vda rw",
       MountEntry{46, "254:0", "/tmp/src", "/home/u1/Films"}},
      {"51 27 0:52 / /home/u1/My\\040Share rw - fuse.bindfs /src rw", MountEntry{51, "0:52", "/", "/home/u1/My Share"}},
      {"52 27 8:1 /a\\134b\\011c /x\\012y rw - ext4 /dev/sda1 rw", MountEntry{52, "8:1", "/a\\b\tc", "/x\ny"}},
      {"53 27 8:1 /a\\04 /b rw - ext4 /dev/sda1 rw", MountEntry{53, "8:1", "/a\\04", "/b"}},
      {"x 27 8:1 / /b rw - ext4 /dev/sda1 rw", std::nullopt},
      {"54 27 8:1 /", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMountInfoLine(c.line), c.entry) << c.line;
}

}  // namespace mount_table_test_cc
}  // namespace
}  // namespace medialib::app

/*
 * Checks how the ids and folder paths of a delete request are cleaned up before use. Lists are
 * freed of repeats while keeping their order, folders lying inside another listed folder are
 * dropped, and bad input refuses the whole request. Most tests are tables in which an empty error
 * text marks a case that must succeed.
 */
#include "media/command/delete_request.h"

#include <gtest/gtest.h>

#include "media/command/delete_errors.h"
#include "util/dirpath.h"

namespace media::command {
namespace {
namespace delete_request_test_cc {

// A repeated id keeps its first position, so {9, 3, 9, 1, 3} becomes {9, 3, 1}. An id of 0 refuses
// the whole list, even next to valid ones.
TEST(DeleteRequestTest, MediaIDs) {
  struct Case {
    std::vector<uint64_t> in;
    std::vector<uint64_t> want;
    std::string error;
  } cases[] = {
      {{5, 5, 7}, {5, 7}, ""},
      {{9, 3, 9, 1, 3}, {9, 3, 1}, ""},
      {{}, {}, "invalid media delete request: ids is required"},
      {{4, 0}, {}, "invalid media delete request: media id must be greater than 0"},
  };
  for (const auto& c : cases) {
    auto got = NormalizeMediaIDs(c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
      EXPECT_TRUE(got.error().Is(kErrInvalidMediaDeleteRequest));
    }
  }
}

// Paths are trimmed before they are compared, so " /a/ " and "/a" are one folder. Containment goes
// by path element: "/a/b" does not cover "/a/bc". The NUL case gives its length explicitly, as the
// literal would otherwise end at the NUL.
TEST(DeleteRequestTest, DirectoryPaths) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> want;
    std::string error;
  } cases[] = {
      {{"/a/b", "/a"}, {"/a"}, ""},
      {{"/a/b", "/a/bc"}, {"/a/b", "/a/bc"}, ""},
      {{" /a/ ", "/a", "/b//"}, {"/a", "/b/"}, ""},
      {{"/", "/x"}, {"/"}, ""},
      {{"/x", ""}, {}, "invalid media delete request: path is required"},
      {{"\t "}, {}, "invalid media delete request: path is required"},
      {{}, {}, "invalid media delete request: paths is required"},
      {{"a", "a/b"}, {"a"}, ""},  // no leading "/" required
      {{std::string("/a\0b", 4)}, {}, "invalid media delete request: path contains a NUL byte"},
  };
  for (const auto& c : cases) {
    auto got = NormalizeDirectoryPaths(c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
      EXPECT_TRUE(got.error().Is(kErrInvalidMediaDeleteRequest));
    }
  }
}

// A parent listed late still removes children seen before it: the closing "/a" of the first case
// leaves only "/x" ahead of it.
TEST(DeleteRequestTest, CollapseKeepsOutermostPathsInOrder) {
  struct Case {
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {{"/a/b/c", "/x", "/a/b", "/a/b/d", "/a"}, {"/x", "/a"}},
      {{"/a/bc", "/a/b", "/a/b.d", "/a/b/c"}, {"/a/bc", "/a/b", "/a/b.d"}},
      {{"/a/b", "/", "/c"}, {"/"}},
      {{"/a", "/a/", "/a/b/"}, {"/a"}},
      {{"/a/b/", "/a"}, {"/a"}},
      {{"rel/x", "rel", "/rel/y"}, {"rel", "/rel/y"}},
      {{"/a//b", "/a"}, {"/a"}},
  };
  for (const Case& c : cases) {
    std::string where;
    for (const auto& p : c.in) where += p + " ";
    EXPECT_EQ(CollapseDirectoryPaths(c.in), c.out) << where;
    // The rule by its definition: no kept path lies in another listed one.
    for (const auto& kept : c.out) {
      for (const auto& other : c.in) {
        // Other spellings of the kept path itself, such as "/a/" for "/a", are the same folder and
        // are left out of the check.
        if (util::NormalizeDirectoryPath(other) != util::NormalizeDirectoryPath(kept)) {
          EXPECT_FALSE(util::IsPathInDirectory(kept, other)) << kept << " in " << other;
        }
      }
    }
  }
}

TEST(DeleteRequestTest, UniqueItems) {
  domain::MediaItem a, b, none;
  a.ID = 1;
  b.ID = 2;
  std::vector<domain::MediaItem> list;
  std::set<uint64_t> seen;
  // `none` has ID 0 and is skipped, and the second `a` is stopped by `seen`, which has to be
  // passed along with the same list.
  for (const auto& item : {a, none, b, a}) AddUniqueMediaItem(list, seen, item);
  EXPECT_EQ(MediaItemIDs(list), (std::vector<uint64_t>{1, 2}));
  // MediaItemIDs drops repeats and zero ids by itself, so it also works on lists not built through
  // AddUniqueMediaItem.
  EXPECT_EQ(MediaItemIDs({b, none, a, b}), (std::vector<uint64_t>{2, 1}));
}

}  // namespace delete_request_test_cc
}  // namespace
}  // namespace media::command

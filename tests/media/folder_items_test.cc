#include "media/command/folder_items.h"

#include "command_fixture.h"
#include "media/domain/media_item_type.h"

namespace media::testing {
namespace {
namespace folder_items_test_cc {

using domain::MediaItem;

class FolderItemsTest : public OperatorTest {
 protected:
  std::vector<MediaItem> Videos(std::vector<std::string> paths) {
    std::vector<MediaItem> items;
    for (auto& p : paths) items.push_back(Item(domain::kMediaItemTypeVideo, "v", p));
    EXPECT_TRUE(op_->CreateMediaBatch(items));
    return items;
  }
  std::optional<MediaItem> Folder(const std::string& path) const {
    auto found =
        store().FindMediaItemByTypeAndPath(user_, domain::kMediaItemTypeDirectory, path, media::store::RowsSeen::kAll);
    return found ? *found : std::nullopt;
  }
  // Trashes the item and reconciles its folder in one transaction.
  void Trash(const MediaItem& item) {
    ASSERT_OK(store().WithTx([&](store::Store& tx) -> util::Status {
      if (auto trashed = tx.SoftDeleteMediaByIDs(user_, {item.ID}); !trashed) return trashed;
      return command::reconcileDirectoryForDeletedItem(tx, item);
    }));
  }
};

TEST_F(FolderItemsTest, FolderPathsAndTitles) {
  struct Case {
    std::string path, folder;
  } cases[] = {{"/clips/a.mp4", "/clips"}, {"/a.mp4", "/"}, {"/x/y/", "/x/y"}};
  for (const auto& c : cases) EXPECT_EQ(command::normalizeMediaDirectoryPath(c.path), c.folder) << c.path;
}

TEST_F(FolderItemsTest, TrashingDownToOneChildDissolvesTheFolderUpwards) {
  auto first = Videos({"/a/b/1.mp4", "/a/b/2.mp4"});
  ASSERT_TRUE(Folder("/a/b"));
  EXPECT_EQ(Folder("/a/b")->ParentID, 0u) << "/a has no loose video yet";
  // /a has two loose videos when the new video of /a/b is attached, so the
  // folder item of /a/b is nested under the new one of /a.
  auto second = Videos({"/a/b/3.mp4", "/a/1.mp4", "/a/2.mp4"});
  auto a = Folder("/a");
  ASSERT_TRUE(a);
  EXPECT_EQ(Folder("/a/b")->ParentID, a->ID);

  Trash(second[2]);
  ASSERT_TRUE(Folder("/a")) << "/a keeps /a/1.mp4 and the folder item of /a/b";
  Trash(first[0]);
  Trash(first[1]);
  EXPECT_FALSE(Folder("/a/b")) << "a folder item is deleted for good, never trashed";
  EXPECT_FALSE(Folder("/a")) << "left with one child, /a is dissolved as well";
  for (uint64_t id : {second[0].ID, second[1].ID}) {
    ASSERT_OK_AND_ASSIGN(auto left, store().GetMediaByID(user_, id));
    EXPECT_EQ(left.ParentID, 0u);
  }
}

TEST_F(FolderItemsTest, FolderWithEnoughChildrenStays) {
  auto items = Videos({"/c/1.mp4", "/c/2.mp4", "/c/3.mp4"});
  Trash(items[0]);
  auto folder = Folder("/c");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->DeletedAt);
  ASSERT_OK_AND_ASSIGN(auto count, store().CountDirectChildren(user_, folder->ID));
  EXPECT_EQ(count, 2);
}

// New plain videos of a folder whose folder item is held, its files found
// gone, join that item and show it again; no second one is made, and the
// held videos come back into it.
TEST_F(FolderItemsTest, NewVideosJoinTheHeldFolderItemOfTheirFolder) {
  auto held = Videos({"/a/b/1.mp4", "/a/b/2.mp4"});
  auto b = Folder("/a/b");
  ASSERT_TRUE(b);
  ASSERT_OK_AND_ASSIGN(auto gone,
                       store().HoldGoneMediaFiles(user_, {{held[0].ID, held[0].Path}, {held[1].ID, held[1].Path}}));
  ASSERT_EQ(gone.size(), 2u);
  ASSERT_TRUE(Folder("/a/b")->GoneAt);

  auto fresh = Videos({"/a/b/3.mp4", "/a/b/4.mp4"});
  ASSERT_OK_AND_ASSIGN(auto folders, pool_->Exec("SELECT count(*) FROM media_items WHERE user_id = $1 AND "
                                                 "item_type = 'Directory' AND path = '/a/b'",
                                                 {user_}));
  EXPECT_EQ(folders[0][0].as<int64_t>(), 1);
  EXPECT_FALSE(Folder("/a/b")->GoneAt);
  for (const auto& video : fresh) EXPECT_EQ(store().GetMediaByID(user_, video.ID)->ParentID, b->ID);

  ASSERT_OK(store().ShowReturnedMediaFiles(user_, {held[0].ID, held[1].ID}));
  ASSERT_OK_AND_ASSIGN(int64_t children, store().CountDirectChildren(user_, b->ID));
  EXPECT_EQ(children, 4);
}

// Trashing the one shown video of a folder item whose other videos are held
// keeps those in reach: left with one, the folder item is dissolved and the
// held video comes back at the top level; left with more, it is held with
// them and comes back with them.
TEST_F(FolderItemsTest, AFolderItemLeftWithHeldVideosKeepsThemInReach) {
  for (const int held_count : {1, 2}) {
    SCOPED_TRACE(held_count);
    const std::string dir = "/held" + std::to_string(held_count);
    std::vector<std::string> paths{dir + "/shown.mp4"};
    for (int i = 0; i < held_count; ++i) paths.push_back(dir + "/" + std::to_string(i) + ".mp4");
    auto videos = Videos(paths);
    auto folder = Folder(dir);
    ASSERT_TRUE(folder);
    std::vector<std::pair<uint64_t, std::string>> gone;
    std::vector<uint64_t> held;
    for (size_t i = 1; i < videos.size(); ++i) {
      gone.emplace_back(videos[i].ID, videos[i].Path);
      held.push_back(videos[i].ID);
    }
    ASSERT_OK(store().HoldGoneMediaFiles(user_, gone));
    ASSERT_OK(op_->SoftDeleteMediaByIDs({videos[0].ID}));

    auto after = Folder(dir);
    EXPECT_EQ(after.has_value(), held_count > 1);
    if (after) {
      EXPECT_TRUE(after->GoneAt);
    }
    ASSERT_OK(store().ShowReturnedMediaFiles(user_, held));
    for (uint64_t id : held) {
      ASSERT_OK_AND_ASSIGN(auto back, store().GetMediaByID(user_, id));
      EXPECT_EQ(back.ParentID, after ? after->ID : 0u);
    }
    if (after) {
      EXPECT_FALSE(Folder(dir)->GoneAt);
    }
  }
}

}  // namespace folder_items_test_cc
}  // namespace
}  // namespace media::testing

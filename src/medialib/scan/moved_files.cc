#include "medialib/scan/moved_files.h"

#include <map>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "media/domain/media_item_type.h"

namespace medialib::scan {
namespace {

using media::domain::MediaItem;

// Candidates of one key on both sides; a pair only when each side has one.
struct Candidates {
  std::vector<const MediaItem*> rows;
  std::vector<size_t> files;  // indexes into the walk
};

template <typename Key>
void TakePairs(const std::map<Key, Candidates>& by_key, std::map<size_t, const MediaItem*>& pairs) {
  for (const auto& [key, side] : by_key) {
    if (side.rows.size() == 1 && side.files.size() == 1) pairs.emplace(side.files.front(), side.rows.front());
  }
}

bool IsMovable(const MediaItem& row) { return media::domain::IsFileBackedItemType(row.ItemType) && !row.Path.empty(); }

}  // namespace

std::vector<MovedFile> FindMovedFiles(const ScanResult& walk, const std::vector<std::string>& added,
                                      const std::vector<MediaItem>& vanished) {
  if (added.empty() || vanished.empty()) return {};
  std::unordered_set<std::string_view> new_paths(added.begin(), added.end());
  std::vector<size_t> new_files;
  for (size_t i = 0; i < walk.FilePaths.size() && i < walk.Files.size(); ++i) {
    if (new_paths.contains(walk.FilePaths[i])) new_files.push_back(i);
  }

  using Identity = std::tuple<int64_t, int64_t, int64_t>;  // device, inode, size
  std::map<Identity, Candidates> by_identity;
  for (const MediaItem& row : vanished) {
    if (IsMovable(row) && row.FileInode != 0) {
      by_identity[{row.FileDevice, row.FileInode, row.FileSize}].rows.push_back(&row);
    }
  }
  for (size_t i : new_files) {
    const WalkedFile& file = walk.Files[i];
    auto found = by_identity.find({file.Device, file.Inode, file.Size});
    if (found != by_identity.end()) found->second.files.push_back(i);
  }
  std::map<size_t, const MediaItem*> pairs;
  TakePairs(by_identity, pairs);

  using Facts = std::tuple<int64_t, util::SysTime>;  // size, modification time
  std::map<Facts, Candidates> by_facts;
  for (const MediaItem& row : vanished) {
    if (IsMovable(row) && row.FileInode == 0 && row.FileModTime) {
      by_facts[{row.FileSize, *row.FileModTime}].rows.push_back(&row);
    }
  }
  for (size_t i : new_files) {
    if (pairs.contains(i)) continue;
    const WalkedFile& file = walk.Files[i];
    auto found = by_facts.find({file.Size, media::domain::RecordedFileTime(file.ModTime)});
    if (found != by_facts.end()) found->second.files.push_back(i);
  }
  TakePairs(by_facts, pairs);

  std::vector<MovedFile> moves;
  for (size_t i : new_files) {
    auto pair = pairs.find(i);
    if (pair != pairs.end()) moves.push_back({pair->second, walk.FilePaths[i], walk.Files[i]});
  }
  return moves;
}

bool BuildsSameItem(const MediaItem& row, const std::vector<MediaItem>& built) {
  if (built.empty()) return false;
  const MediaItem& item = built.back();
  return item.ItemType == row.ItemType && item.TmdbID == row.TmdbID && item.ParentTmdbID == row.ParentTmdbID &&
         item.TopTmdbID == row.TopTmdbID;
}

}  // namespace medialib::scan

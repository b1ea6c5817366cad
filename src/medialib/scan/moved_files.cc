#include "medialib/scan/moved_files.h"

#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "media/domain/media_item_type.h"
#include "medianame/parser.h"
#include "util/text.h"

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

bool IsMovable(const MediaItem& row) {
  return media::domain::IsFileBackedItemType(row.ItemType) && !row.Path.empty() && row.FileModTime.has_value();
}

using FileFacts = std::tuple<int64_t, int64_t, util::SysTime>;  // inode, size, modification time

FileFacts FactsOf(const WalkedFile& file) {
  return {file.Inode, file.Size, media::domain::RecordedFileTime(file.ModTime)};
}

}  // namespace

std::vector<MovedFile> FindMovedFiles(const ScanResult& walk, const std::vector<std::string>& added,
                                      const std::vector<MediaItem>& vanished, const RowMount& mount_of) {
  if (added.empty() || vanished.empty()) return {};
  std::unordered_set<std::string_view> new_paths(added.begin(), added.end());
  std::vector<size_t> new_files;
  std::set<FileFacts> new_facts;
  for (size_t i = 0; i < walk.FilePaths.size() && i < walk.Files.size(); ++i) {
    if (!new_paths.contains(walk.FilePaths[i])) continue;
    new_files.push_back(i);
    new_facts.insert(FactsOf(walk.Files[i]));
  }

  using Identity = std::tuple<uint64_t, FileFacts>;  // mount, file facts
  std::map<Identity, Candidates> by_identity;
  for (const MediaItem& row : vanished) {
    if (!IsMovable(row) || row.FileInode == 0) continue;
    FileFacts facts{row.FileInode, row.FileSize, *row.FileModTime};
    // The mount is looked up only for a row that some new file could be.
    if (!new_facts.contains(facts)) continue;
    if (auto mount = mount_of(row)) by_identity[{*mount, facts}].rows.push_back(&row);
  }
  for (size_t i : new_files) {
    auto found = by_identity.find({walk.Files[i].Mount, FactsOf(walk.Files[i])});
    if (found != by_identity.end()) found->second.files.push_back(i);
  }
  std::map<size_t, const MediaItem*> pairs;
  TakePairs(by_identity, pairs);

  using Facts = std::tuple<int64_t, util::SysTime>;  // size, modification time
  std::map<Facts, Candidates> by_facts;
  for (const MediaItem& row : vanished) {
    if (IsMovable(row) && row.FileInode == 0) by_facts[{row.FileSize, *row.FileModTime}].rows.push_back(&row);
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

bool NamesReadAlike(const std::string& old_path, const std::string& new_path) {
  auto before = medianame::Parse(old_path);
  auto after = medianame::Parse(new_path);
  if (!before || !after) return false;
  auto title = [](const medianame::Result& parse) {
    return parse.SearchTitles.empty() ? std::string() : util::ToLower(parse.SearchTitles.front());
  };
  return before->Type == after->Type && title(*before) == title(*after) && before->Year == after->Year &&
         before->Season == after->Season && before->Episode == after->Episode &&
         before->EpisodeEnd == after->EpisodeEnd;
}

}  // namespace medialib::scan

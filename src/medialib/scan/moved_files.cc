#include "medialib/scan/moved_files.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "media/domain/media_item_type.h"
#include "medianame/parser.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace medialib::scan {

using media::domain::MediaItem;

namespace {
namespace moved_files_cc {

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

}  // namespace moved_files_cc
}  // namespace

std::vector<MovedFile> FindMovedFiles(const ScanResult& walk, const std::vector<std::string>& added,
                                      const std::vector<MediaItem>& vanished, const RowPlace& place_of) {
  if (added.empty() || vanished.empty()) return {};
  std::unordered_set<std::string_view> new_paths(added.begin(), added.end());
  std::vector<size_t> new_files;
  std::set<moved_files_cc::FileFacts> new_facts;
  std::set<std::tuple<int64_t, util::SysTime>> new_sizes;
  for (size_t i = 0; i < walk.FilePaths.size() && i < walk.Files.size(); ++i) {
    if (!new_paths.contains(walk.FilePaths[i])) continue;
    new_files.push_back(i);
    new_facts.insert(moved_files_cc::FactsOf(walk.Files[i]));
    new_sizes.emplace(walk.Files[i].Size, media::domain::RecordedFileTime(walk.Files[i].ModTime));
  }

  // The walk's inodes, gathered for the first row that asks.
  std::set<std::pair<int64_t, int64_t>> walked_inodes;  // device, inode
  auto inode_walked = [&](const MediaItem& row) {
    if (walked_inodes.empty()) {
      for (const WalkedFile& file : walk.Files) walked_inodes.emplace(file.Device, file.Inode);
    }
    return walked_inodes.contains({row.FileDevice, row.FileInode});
  };

  using Identity = std::tuple<uint64_t, int64_t, moved_files_cc::FileFacts>;  // mount, device, file facts
  std::map<Identity, moved_files_cc::Candidates> by_identity;
  // Rows whose inode number tells nothing now, paired by size, time and
  // file name or a name that reads as theirs; and rows whose file was
  // copied (its inode is gone), paired by size, time and file name.
  std::vector<std::pair<const MediaItem*, bool>> by_name;  // the row, whether a name read alike does
  for (const MediaItem& row : vanished) {
    if (!moved_files_cc::IsMovable(row) || row.FileInode == 0) continue;
    // The place is looked up only for a row that some new file could be.
    if (!new_sizes.contains({row.FileSize, *row.FileModTime})) continue;
    auto place = place_of(row);
    if (!place) continue;
    if (place->StableInodes && place->Device == row.FileDevice) {
      moved_files_cc::FileFacts facts{row.FileInode, row.FileSize, *row.FileModTime};
      if (!inode_walked(row)) {
        by_name.emplace_back(&row, false);
      } else if (new_facts.contains(facts)) {
        by_identity[{place->Mount, row.FileDevice, facts}].rows.push_back(&row);
      }
    } else {
      by_name.emplace_back(&row, true);
    }
  }
  for (size_t i : new_files) {
    const WalkedFile& file = walk.Files[i];
    auto found = by_identity.find({file.Mount, file.Device, moved_files_cc::FactsOf(file)});
    if (found != by_identity.end()) found->second.files.push_back(i);
  }
  std::map<size_t, const MediaItem*> pairs;
  moved_files_cc::TakePairs(by_identity, pairs);

  using Facts = std::tuple<int64_t, util::SysTime>;  // size, modification time
  std::map<Facts, moved_files_cc::Candidates> by_facts;
  for (const MediaItem& row : vanished) {
    if (moved_files_cc::IsMovable(row) && row.FileInode == 0) {
      by_facts[{row.FileSize, *row.FileModTime}].rows.push_back(&row);
    }
  }
  for (size_t i : new_files) {
    if (pairs.contains(i)) continue;
    const WalkedFile& file = walk.Files[i];
    auto found = by_facts.find({file.Size, media::domain::RecordedFileTime(file.ModTime)});
    if (found != by_facts.end()) found->second.files.push_back(i);
  }
  moved_files_cc::TakePairs(by_facts, pairs);

  // Each row with the new files of its size and time and of its file name,
  // or a name that reads as its own: a pair when the row has one such file
  // and the file one row.
  std::map<size_t, std::vector<const MediaItem*>> rows_of_file;
  std::map<const MediaItem*, std::vector<size_t>> files_of_row;
  for (const auto& [row, alike] : by_name) {
    for (size_t i : new_files) {
      const WalkedFile& file = walk.Files[i];
      if (pairs.contains(i) || file.Size != row->FileSize ||
          media::domain::RecordedFileTime(file.ModTime) != *row->FileModTime) {
        continue;
      }
      const std::string& path = walk.FilePaths[i];
      if (util::BasePath(path) != util::BasePath(row->Path) && !(alike && NamesReadAlike(row->Path, path))) {
        continue;
      }
      rows_of_file[i].push_back(row);
      files_of_row[row].push_back(i);
    }
  }
  for (const auto& [row, files] : files_of_row) {
    if (files.size() == 1 && rows_of_file[files.front()].size() == 1) pairs.emplace(files.front(), row);
  }

  std::vector<MovedFile> moves;
  for (size_t i : new_files) {
    auto pair = pairs.find(i);
    if (pair != pairs.end()) moves.push_back({pair->second, walk.FilePaths[i], walk.Files[i]});
  }
  return moves;
}

std::vector<std::string> FindDepartedPaths(const ScanResult& walk, const RowsByPath& rows_by_path,
                                           const std::function<bool(const std::string&)>& stable_inodes) {
  using Identity = std::tuple<uint64_t, int64_t, moved_files_cc::FileFacts>;  // mount, device, file facts
  std::map<Identity, std::vector<size_t>> walked;
  const size_t files = std::min(walk.FilePaths.size(), walk.Files.size());
  for (size_t i = 0; i < files; ++i) {
    walked[{walk.Files[i].Mount, walk.Files[i].Device, moved_files_cc::FactsOf(walk.Files[i])}].push_back(i);
  }
  std::vector<std::string> departed;
  for (size_t i = 0; i < files; ++i) {
    auto found = rows_by_path.find(walk.FilePaths[i]);
    if (found == rows_by_path.end()) continue;
    const WalkedFile& file = walk.Files[i];
    bool left = false;
    bool held = false;
    for (const MediaItem* row : found->second) {
      held = held || row->GoneAt.has_value();
      if (!moved_files_cc::IsMovable(*row) || row->FileInode == 0) continue;
      if (row->FileInode == file.Inode && row->FileDevice == file.Device) continue;
      auto other = walked.find({file.Mount, row->FileDevice, {row->FileInode, row->FileSize, *row->FileModTime}});
      left = left || (other != walked.end() && other->second.size() == 1 && other->second.front() != i);
    }
    if (left && !held && stable_inodes(walk.FilePaths[i])) departed.push_back(walk.FilePaths[i]);
  }
  return departed;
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

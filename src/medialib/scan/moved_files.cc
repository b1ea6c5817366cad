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

using SizeAndTime = std::tuple<int64_t, util::SysTime>;

SizeAndTime SizeAndTimeOf(const WalkedFile& file) { return {file.Size, media::domain::RecordedFileTime(file.ModTime)}; }

// The walk's new files, and what a vanished row is first compared with.
struct NewFiles {
  std::vector<size_t> indexes;  // into the walk, in walk order
  std::set<FileFacts> facts;
  std::set<SizeAndTime> sizes;
};

NewFiles NewFilesOf(const ScanResult& walk, const std::vector<std::string>& added) {
  std::unordered_set<std::string_view> new_paths(added.begin(), added.end());
  NewFiles found;
  for (size_t i = 0; i < walk.Files.size(); ++i) {
    const KeptFile& file = walk.Files[i];
    if (!new_paths.contains(file.Path)) continue;
    found.indexes.push_back(i);
    found.facts.insert(FactsOf(file.Facts));
    found.sizes.insert(SizeAndTimeOf(file.Facts));
  }
  return found;
}

using Pairs = std::map<size_t, const MediaItem*>;  // walk index, row
// A row left to pair by name, and whether a name that reads as its own
// pairs it as well as its file name does.
using ByName = std::vector<std::pair<const MediaItem*, bool>>;

// Rows whose file kept its device and inode in the row's mount, paired by
// those, size and time; the rows left to pair by name go to `by_name`:
// those whose inode number tells nothing now, and those whose file was
// copied (its inode is gone).
Pairs PairByIdentity(const ScanResult& walk, const NewFiles& new_files, const std::vector<MediaItem>& vanished,
                     const RowPlace& place_of, ByName& by_name) {
  // The walk's inodes, gathered for the first row that asks.
  std::set<std::pair<int64_t, int64_t>> walked_inodes;  // device, inode
  auto inode_walked = [&](const MediaItem& row) {
    if (walked_inodes.empty()) {
      for (const KeptFile& file : walk.Files) walked_inodes.emplace(file.Facts.Device, file.Facts.Inode);
    }
    return walked_inodes.contains({row.FileDevice, row.FileInode});
  };

  using Identity = std::tuple<uint64_t, int64_t, FileFacts>;  // mount, device, file facts
  std::map<Identity, Candidates> by_identity;
  for (const MediaItem& row : vanished) {
    if (!IsMovable(row) || row.FileInode == 0) continue;
    // The place is looked up only for a row that some new file could be.
    if (!new_files.sizes.contains({row.FileSize, *row.FileModTime})) continue;
    auto place = place_of(row);
    if (!place) continue;
    if (place->StableInodes && place->Device == row.FileDevice) {
      FileFacts facts{row.FileInode, row.FileSize, *row.FileModTime};
      if (!inode_walked(row)) {
        by_name.emplace_back(&row, false);
      } else if (new_files.facts.contains(facts)) {
        by_identity[{place->Mount, row.FileDevice, facts}].rows.push_back(&row);
      }
    } else {
      by_name.emplace_back(&row, true);
    }
  }
  for (size_t i : new_files.indexes) {
    const WalkedFile& file = walk.Files[i].Facts;
    auto found = by_identity.find({file.Mount, file.Device, FactsOf(file)});
    if (found != by_identity.end()) found->second.files.push_back(i);
  }
  Pairs pairs;
  TakePairs(by_identity, pairs);
  return pairs;
}

// Rows stored before inodes were recorded, paired by size and time.
void PairBySizeAndTime(const ScanResult& walk, const NewFiles& new_files, const std::vector<MediaItem>& vanished,
                       Pairs& pairs) {
  std::map<SizeAndTime, Candidates> by_facts;
  for (const MediaItem& row : vanished) {
    if (IsMovable(row) && row.FileInode == 0) by_facts[{row.FileSize, *row.FileModTime}].rows.push_back(&row);
  }
  for (size_t i : new_files.indexes) {
    if (pairs.contains(i)) continue;
    auto found = by_facts.find(SizeAndTimeOf(walk.Files[i].Facts));
    if (found != by_facts.end()) found->second.files.push_back(i);
  }
  TakePairs(by_facts, pairs);
}

// Each row with the new files of its size and time and of its file name,
// or a name that reads as its own: a pair when the row has one such file
// and the file one row.
void PairByName(const ScanResult& walk, const NewFiles& new_files, const ByName& by_name, Pairs& pairs) {
  std::map<size_t, std::vector<const MediaItem*>> rows_of_file;
  std::map<const MediaItem*, std::vector<size_t>> files_of_row;
  for (const auto& [row, alike] : by_name) {
    for (size_t i : new_files.indexes) {
      const KeptFile& file = walk.Files[i];
      if (pairs.contains(i) || SizeAndTimeOf(file.Facts) != SizeAndTime{row->FileSize, *row->FileModTime}) continue;
      if (util::BasePath(file.Path) != util::BasePath(row->Path) && !(alike && NamesReadAlike(row->Path, file.Path))) {
        continue;
      }
      rows_of_file[i].push_back(row);
      files_of_row[row].push_back(i);
    }
  }
  for (const auto& [row, files] : files_of_row) {
    if (files.size() == 1 && rows_of_file[files.front()].size() == 1) pairs.emplace(files.front(), row);
  }
}

}  // namespace moved_files_cc
}  // namespace

std::vector<MovedFile> FindMovedFiles(const ScanResult& walk, const std::vector<std::string>& added,
                                      const std::vector<MediaItem>& vanished, const RowPlace& place_of) {
  if (added.empty() || vanished.empty()) return {};
  const moved_files_cc::NewFiles new_files = moved_files_cc::NewFilesOf(walk, added);
  moved_files_cc::ByName by_name;
  moved_files_cc::Pairs pairs = moved_files_cc::PairByIdentity(walk, new_files, vanished, place_of, by_name);
  moved_files_cc::PairBySizeAndTime(walk, new_files, vanished, pairs);
  moved_files_cc::PairByName(walk, new_files, by_name, pairs);

  std::vector<MovedFile> moves;
  for (size_t i : new_files.indexes) {
    auto pair = pairs.find(i);
    if (pair != pairs.end()) moves.push_back({pair->second, walk.Files[i].Path, walk.Files[i].Facts});
  }
  return moves;
}

std::vector<std::string> FindDepartedPaths(const ScanResult& walk, const RowsByPath& rows_by_path,
                                           const std::function<bool(const std::string&)>& stable_inodes) {
  using Identity = std::tuple<uint64_t, int64_t, moved_files_cc::FileFacts>;  // mount, device, file facts
  std::map<Identity, std::vector<size_t>> walked;
  for (size_t i = 0; i < walk.Files.size(); ++i) {
    const WalkedFile& file = walk.Files[i].Facts;
    walked[{file.Mount, file.Device, moved_files_cc::FactsOf(file)}].push_back(i);
  }
  std::vector<std::string> departed;
  for (size_t i = 0; i < walk.Files.size(); ++i) {
    const std::string& path = walk.Files[i].Path;
    auto found = rows_by_path.find(path);
    if (found == rows_by_path.end()) continue;
    const WalkedFile& file = walk.Files[i].Facts;
    bool left = false;
    bool held = false;
    for (const MediaItem* row : found->second) {
      held = held || row->GoneAt.has_value();
      if (!moved_files_cc::IsMovable(*row) || row->FileInode == 0) continue;
      if (row->FileInode == file.Inode && row->FileDevice == file.Device) continue;
      auto other = walked.find({file.Mount, row->FileDevice, {row->FileInode, row->FileSize, *row->FileModTime}});
      left = left || (other != walked.end() && other->second.size() == 1 && other->second.front() != i);
    }
    if (left && !held && stable_inodes(path)) departed.push_back(path);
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

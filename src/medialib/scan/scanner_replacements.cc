#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "media/domain/media_item_type.h"
#include "medialib/scan/media_library_scanner.h"
#include "medialib/scan/moved_files.h"
#include "medialib/scan/scanner_pass.h"
#include "medialib/scan/unreadable_entries.h"
#include "util/slashpath.h"
#include "util/utf8.h"

namespace medialib::scan {

using media::domain::MediaItem;

namespace {
namespace scanner_replacements_cc {

// A film or an episode of the library in its folder: a file replaced by
// another release of the same item beside it, or one that returns as it,
// has the same key. None for anything else.
using ItemKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;

std::optional<ItemKey> KeyOf(const MediaItem& item) {
  if (item.TmdbID.empty()) return std::nullopt;
  if (item.ItemType != media::domain::kMediaItemTypeMovie && item.ItemType != media::domain::kMediaItemTypeEpisode) {
    return std::nullopt;
  }
  return ItemKey{item.ItemType, item.TmdbID, item.ParentTmdbID, item.TopTmdbID, util::DirPath(item.Path)};
}

}  // namespace scanner_replacements_cc
}  // namespace

util::Status MediaLibraryScanner::CarryReplacedStates(const util::Context& ctx, Pass& pass) {
  if (pass.stored.empty() || pass.vanished.empty()) return util::Ok();
  std::map<scanner_replacements_cc::ItemKey, const MediaItem*> stored;
  for (const MediaItem& item : pass.stored) {
    if (auto key = scanner_replacements_cc::KeyOf(item)) stored.emplace(*key, &item);
  }
  // The walk's silent shares hold no vanished row: only those found silent
  // since count.
  std::vector<std::string> silent;
  for (const SilentEntry& entry : pass.silent) silent.push_back(entry.Path);
  std::vector<std::pair<MediaItem, uint64_t>> replaced;
  for (const MediaItem& row : pass.vanished) {
    auto key = scanner_replacements_cc::KeyOf(row);
    if (!key) continue;
    auto found = stored.find(*key);
    if (found == stored.end()) continue;
    // A row matched by hand from a name of its own is no release of the item.
    if (row.ManualMatch && !NamesReadAlike(row.Path, found->second->Path)) continue;
    // The file of a row whose share does not answer may come back.
    if (IsUnderAny(row.Path, silent)) continue;
    // Every release the new file replaces gives it its states.
    replaced.emplace_back(row, found->second->ID);
  }
  if (replaced.empty()) return util::Ok();
  if (auto writable = CheckCanWrite(ctx); !writable) return writable;
  auto folded = catalogue_->FoldReplacedFiles(replaced);
  if (!folded) return util::Fail(folded.error());
  for (const auto& [row, new_id] : replaced) {
    if (folded->contains(row.ID))
      pass.collector.Infof("文件已替换: path={} id={}", util::SanitizeUtf8(row.Path), new_id);
  }
  std::erase_if(pass.vanished, [&](const MediaItem& row) { return folded->contains(row.ID); });
  if (!folded->empty()) pass.changed = true;
  return util::Ok();
}

}  // namespace medialib::scan

/*
 * Clears away season and series rows once an episode has been deleted or rescraped to something
 * else. Each step counts what still hangs below a TMDB key, leaving out the ids in `exclude`, and
 * deletes the key's row with its user states when the count is zero. The season is settled before
 * the series, because a season that stays is itself a reason to keep the series. Callers write or
 * delete the episode on the same store, and the first error ends the work.
 */
#include "media/command/tv_ancestors.h"

#include "media/command/operator.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace tv_ancestors_cc {

bool IsEpisode(const MediaItem& item) { return item.ItemType == domain::kMediaItemTypeEpisode; }

// Deletes the first row of the key, trashed or not, when `remaining` is 0 or
// less; its id joins `exclude`.
util::Status DeleteKeyRowIfUnneeded(store::Store& tx, const std::string& user_id, std::string_view type,
                                    const std::string& tmdb_id, const util::Result<int64_t>& remaining,
                                    std::vector<uint64_t>& exclude) {
  // The count arrives as an unopened Result, so a failed count stops here and is never taken for
  // zero.
  if (!remaining) return util::Fail(remaining.error());
  if (*remaining > 0) return util::Ok();
  auto row = tx.FindMediaItemByTypeAndTmdbID(user_id, type, tmdb_id, store::RowsSeen::kAll);
  if (!row) return util::Fail(row.error());
  // No row of the key means there is nothing to remove, which is a success.
  if (!*row) return util::Ok();
  if (auto status = hardDeleteRowsWithStates(tx, user_id, {(*row)->ID}); !status) return status;
  // `exclude` is the caller's list: a season deleted here is also left out of the count of the
  // series' children that follows.
  exclude.push_back((*row)->ID);
  return util::Ok();
}

util::Status DeleteSeasonIfUnneeded(store::Store& tx, const std::string& user_id, const MediaItem& episode,
                                    std::vector<uint64_t>& exclude) {
  // Checked here as well as in the caller below, because deleteEpisodeSeasonIfNeededWithStore
  // comes straight here. Without a season id there is no key to count by.
  if (episode.ParentTmdbID.empty()) return util::Ok();
  auto siblings = tx.CountSiblingEpisodesIncludingDeleted(user_id, episode.ParentTmdbID, exclude);
  return DeleteKeyRowIfUnneeded(tx, user_id, domain::kMediaItemTypeSeason, episode.ParentTmdbID, siblings, exclude);
}

}  // namespace tv_ancestors_cc
}  // namespace

util::Status hardDeleteRowsWithStates(store::Store& tx, const std::string& user_id, const std::vector<uint64_t>& ids) {
  // If the states cannot be deleted, the rows are left alone.
  if (auto status = tx.DeleteMediaStatesByMediaIDs(user_id, ids); !status) return status;
  return tx.HardDeleteMediaRecordsByIDs(user_id, ids);
}

// `exclude` is taken by value, so it can grow here unseen by the caller. Example: episode 7 is the
// last of season row 5, the only season of its series. With {7} left out no sibling remains, row 5
// goes and the list becomes {7, 5}; no child remains, and the series row goes too.
util::Status deleteEpisodeAncestorsIfNeededWithStore(store::Store& tx, const std::string& user_id,
                                                     const MediaItem& episode, std::vector<uint64_t> exclude) {
  // An episode without a season id ends the work here, so its series is not looked at even when
  // TopTmdbID is set.
  if (!tv_ancestors_cc::IsEpisode(episode) || episode.ParentTmdbID.empty()) return util::Ok();
  if (auto status = tv_ancestors_cc::DeleteSeasonIfUnneeded(tx, user_id, episode, exclude); !status) return status;
  if (episode.TopTmdbID.empty()) return util::Ok();
  auto children = tx.CountSeriesChildrenIncludingDeleted(user_id, episode.TopTmdbID, exclude);
  return tv_ancestors_cc::DeleteKeyRowIfUnneeded(tx, user_id, domain::kMediaItemTypeSeries, episode.TopTmdbID, children,
                                                 exclude);
}

util::Status deleteEpisodeSeasonIfNeededWithStore(store::Store& tx, const std::string& user_id,
                                                  const MediaItem& episode, std::vector<uint64_t> exclude) {
  return tv_ancestors_cc::DeleteSeasonIfUnneeded(tx, user_id, episode, exclude);
}

util::Status cleanupOldEpisodeAncestorsAfterRescrape(store::Store& tx, const std::string& user_id,
                                                     const MediaItem& old_item, const MediaItem& new_item) {
  if (!tv_ancestors_cc::IsEpisode(old_item)) return util::Ok();
  // Moving from season A to B of one series checks only A, as the episode still needs the series.
  // A changed series id, or a row that is now a film or plain video, checks both old rows. With
  // both ids unchanged nothing was left behind.
  if (tv_ancestors_cc::IsEpisode(new_item) && new_item.TopTmdbID == old_item.TopTmdbID) {
    if (new_item.ParentTmdbID == old_item.ParentTmdbID) return util::Ok();
    return deleteEpisodeSeasonIfNeededWithStore(tx, user_id, old_item, {old_item.ID});
  }
  return deleteEpisodeAncestorsIfNeededWithStore(tx, user_id, old_item, {old_item.ID});
}

util::Status MediaOperator::DeleteEpisodeAncestorsIfNeeded(const MediaItem& episode,
                                                           std::vector<uint64_t> exclude) const {
  // Uses the operator's own store. Code inside a transaction calls the variant below with its
  // `tx`, so that the counts see what it has written so far.
  return DeleteEpisodeAncestorsIfNeededWithStore(*Store, episode, std::move(exclude));
}

util::Status MediaOperator::DeleteEpisodeAncestorsIfNeededWithStore(store::Store& tx, const MediaItem& episode,
                                                                    std::vector<uint64_t> exclude) const {
  return deleteEpisodeAncestorsIfNeededWithStore(tx, UserID, episode, std::move(exclude));
}

}  // namespace media::command

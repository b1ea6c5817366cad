#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "http/context.h"
#include "media/api/manager.h"
#include "media/imagecache/service.h"
#include "util/error.h"

namespace media::api {

// The /media handlers over one user's catalogue services, resolved per
// request from the caller's user id, and the process's poster cache.
// Read-only after construction.
class Handler {
 public:
  Handler(ManagerResolver resolve_manager, std::shared_ptr<const imagecache::Service> image_cache)
      : resolveManager_(std::move(resolve_manager)), imageCache_(std::move(image_cache)) {}

  // ---- Reads (read_handlers.cc) ----
  void ListMedia(http::Context& c) const;
  void GetMediaFacets(http::Context& c) const;
  void ListMediaGenres(http::Context& c) const;
  void ListMediaYears(http::Context& c) const;
  void SearchMedia(http::Context& c) const;
  void ListRelatedMedia(http::Context& c) const;
  void ListDirectoryChildren(http::Context& c) const;
  void GetFolderView(http::Context& c) const;
  void GetRecentPlayedMedia(http::Context& c) const;
  void GetCastDetail(http::Context& c) const;
  void ListDeletedMedia(http::Context& c) const;
  void GetMedia(http::Context& c) const;

  // ---- Posters (image_handler.cc) ----
  void GetCachedImage(http::Context& c) const;

  // ---- Match-task stream ----
  void GetMatchTaskStream(http::Context& c) const;

  // ---- Commands (command_handlers.cc) ----
  void ClearTrashMedia(http::Context& c) const;
  void BatchDeleteMedia(http::Context& c) const;
  void BatchDeleteMediaByPath(http::Context& c) const;
  void BatchRestoreMedia(http::Context& c) const;
  void BatchPermanentDeleteMedia(http::Context& c) const;
  void BatchPermanentDeleteMediaByPath(http::Context& c) const;
  void UpdateWatchState(http::Context& c) const;
  void RemoveWatchState(http::Context& c) const;
  void FavoriteMedia(http::Context& c) const { setFavorite(c, true); }
  void UnfavoriteMedia(http::Context& c) const { setFavorite(c, false); }
  void UnmatchMedia(http::Context& c) const;
  void RescrapeMedia(http::Context& c) const;

  // ---- Manual scrape (manual_scrape_handlers.cc) ----
  void SearchManualScrapeCandidates(http::Context& c) const;
  void ListManualScrapeTVSeasons(http::Context& c) const;
  void ListManualScrapeTVSeasonEpisodes(http::Context& c) const;
  void PreviewManualScrapeParse(http::Context& c) const;
  void ManualScrapeMovie(http::Context& c) const;
  void ManualScrapeTVSeason(http::Context& c) const;

  // ---- Debug (debug_handlers.cc) ----
  void DeleteAllMediaItemsForDebug(http::Context& c) const;
  void DeleteOtherMediaItemsForDebug(http::Context& c) const;
  void ExportScrapeRegressionCasesForDebug(http::Context& c) const;

 private:
  // ---- Frame (frame.cc) ----
  // Runs `fn` with the caller's manager, or answers 500 when there is none.
  void withMediaManager(http::Context& c, const std::function<void(const Manager&)>& fn) const;

  void setFavorite(http::Context& c, bool favorite) const;
  // The batch commands differ only in the operation and the log line.
  template <typename Request, typename Op>
  void batchCommand(http::Context& c, Op op, bool warn, const char* title) const;

  ManagerResolver resolveManager_;
  std::shared_ptr<const imagecache::Service> imageCache_;
};

// The path id, or the answer to a bad one (400; 404 for an id no row can
// have) already written.
std::optional<uint64_t> parseMediaIDParam(http::Context& c);
// 404 "media not found" for the store's not-found error, 404 "library not
// found" for a list of a library the user does not have, else 500.
void respondMediaReadError(http::Context& c, const util::Error& error);
// 404 for not-found whatever the flag; 400 when `validation`, else 500.
void respondMediaCommandError(http::Context& c, const util::Error& error, bool validation);
bool isMediaDeleteValidationError(const util::Error& error);
bool isMediaRescrapeValidationError(const util::Error& error);
void respondManualScrapeCommandError(http::Context& c, const util::Error& error);
// 400 "invalid request: <error>".
void respondInvalid(http::Context& c, const util::Error& error);

}  // namespace media::api

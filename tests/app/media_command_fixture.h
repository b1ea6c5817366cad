#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "app/media_api_fixture.h"
#include "support/eventually.h"

namespace app::testing {

// The real service with the fake TMDB, for tests of the catalogue commands:
// catalogues filled through the operator or by a scan of real files, and
// counts read straight from the database.
class MediaCommandE2E : public MediaAPITest {
 protected:
  // A film with one embedded subtitle (id "s1") and one audio track ("a1").
  media::domain::MediaItem FilmWithTracks() {
    auto film = Item(media::domain::kMediaItemTypeMovie, "Fight Club", "/Movies/Fight.Club.mkv");
    film.Subtitles.push_back({.ID = "s1", .TrackID = "3"});
    film.AudioTracks.push_back({.ID = "a1", .TrackID = "2"});
    return Add(film);
  }
  // A series with one season and one episode whose file is a real video.
  media::domain::MediaItem SeasonWithEpisode() {
    auto series = Item(media::domain::kMediaItemTypeSeries, "Show");
    series.TmdbID = "1399";
    auto season = Item(media::domain::kMediaItemTypeSeason, "Season 1");
    season.TmdbID = "3624";
    season.ParentTmdbID = "1399";
    season.TopTmdbID = "1399";
    season.SeasonNumber = 1;
    PlaceVideo("/TV/Show/Show.S01E01.mp4");
    auto episode = Item(media::domain::kMediaItemTypeEpisode, "Pilot", "/TV/Show/Show.S01E01.mp4");
    episode.TmdbID = "63056";
    episode.ParentTmdbID = "3624";
    episode.TopTmdbID = "1399";
    episode.SeasonNumber = 1;
    episode.EpisodeNumber = 1;
    return Add({series, season, episode})[1];
  }
  // Asks for a scan of the user's library at `path` (created on first use)
  // and waits until it is idle with `live` episodes.
  void ScanLibrary(const std::string& path, int64_t live) {
    util::Json libraries = Body(Get("/medialib"));
    auto scan =
        libraries.empty() ? Send("POST", "/medialib", R"({"path":")" + path + R"("})") : Send("POST", "/medialib/scan");
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->status, 200) << scan->body;
    ASSERT_TRUE(testsupport::Eventually([&] {
      util::Json now = Body(Get("/medialib"));
      return now.size() == 1 && now[0]["status"] == "Idle" &&
             Count("item_type = 'Episode' AND deleted_at IS NULL") == live;
    })) << service_->Output();
  }
  // One count over the user's rows; the user id is $1.
  int64_t Count(const std::string& where) const {
    auto rows = (*pool_)->Exec("SELECT count(*) FROM media_items WHERE user_id = $1 AND " + where, {user_});
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
    return rows ? (*rows)[0][0].as<int64_t>() : -1;
  }
  uint64_t LiveID(const std::string& where) const {
    auto rows =
        (*pool_)->Exec("SELECT id FROM media_items WHERE user_id = $1 AND deleted_at IS NULL AND " + where, {user_});
    EXPECT_TRUE(rows && rows->size() == 1) << where;
    return rows && rows->size() == 1 ? (*rows)[0][0].as<uint64_t>() : 0;
  }
  // Live folder items without a live child.
  int64_t EmptyFolders() const {
    return Count(
        "item_type = 'Directory' AND deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM media_items c WHERE "
        "c.user_id = media_items.user_id AND c.parent_id = media_items.id AND c.deleted_at IS NULL)");
  }
};

}  // namespace app::testing

/*
 * Checks the facet counts, resolution labels and overview tiles that the store derives from a
 * user's media. Most tests insert items through the fixture, mark some as watched or favorite,
 * query the store and compare value and count pairs, so the order of a facet is tested along with
 * its numbers. A facet is counted with its own filter lifted and the other filters applied. The
 * sorting test needs no store and works on facets built by hand. Insert returns the items with
 * their IDs, in the order given, and later steps rely on those positions.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/domain/media_list_facets.h"
#include "media/domain/resolution_label.h"
#include "media/domain/tracks.h"

namespace media::store {
namespace {
namespace facets_test_cc {

using domain::MediaItem;
using domain::MediaListFacets;
using domain::MediaListQuery;
using testing::CatalogueTest;
namespace d = domain;

template <typename Facet>
std::vector<std::pair<std::string, int64_t>> Pairs(const std::vector<Facet>& facets) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const auto& f : facets) {
    // For a member access decltype gives the declared type, without the const of f, so the
    // comparison holds for the integer years. Years become text so that all facets compare as the
    // same type.
    if constexpr (std::is_same_v<decltype(f.Value), int64_t>) {
      out.emplace_back(std::to_string(f.Value), f.Count);
    } else {
      out.emplace_back(f.Value, f.Count);
    }
  }
  return out;
}
using P = std::vector<std::pair<std::string, int64_t>>;

class FacetsTest : public CatalogueTest {
 protected:
  // The path comes from the year alone, so two films of one year share a path unless the caller
  // changes it.
  MediaItem Film(std::string title, int64_t year, std::vector<std::string> genres, std::string backdrop = "") {
    MediaItem m = Item(d::kMediaItemTypeMovie, std::move(title), "/m/" + std::to_string(year));
    m.ProductionYear = year, m.Genres = std::move(genres), m.Backdrop = std::move(backdrop);
    return m;
  }
};

TEST_F(FacetsTest, EachFacetLiftsItsOwnDimension) {
  MediaItem a = Film("A", 2021, {"喜剧", "剧情"});
  a.Language = "EN", a.Regions = {"US"}, a.TmdbID = "1";
  a.VideoTracks = {d::NewEmbeddedVideoInfo(0, "", "", "", 3840, 2160, 0, 0, 0, "")};
  MediaItem b = Film("B", 1999, {"剧情"});
  b.Language = "ja";
  // Width and height are taken from different tracks: the largest are 1920 and 360, which makes B
  // 1080P although neither track has that size.
  b.VideoTracks = {d::NewEmbeddedVideoInfo(0, "", "", "", 640, 360, 0, 0, 0, ""),
                   d::NewEmbeddedVideoInfo(1, "", "", "", 1920, 0, 0, 0, 0, "")};
  MediaItem c = Film("C", 2005, {"Drama"});
  c.Language = "pt";
  c.VideoTracks = {d::NewEmbeddedVideoInfo(0, "", "", "", 1920, 0, 0, 0, 0, "")};
  // The series and the season share the top ID 5. Without the favorite filter they add one to tv,
  // not two.
  MediaItem series = Item(d::kMediaItemTypeSeries, "S");
  series.TmdbID = series.TopTmdbID = "5";
  MediaItem season = Item(d::kMediaItemTypeSeason, "S1");
  season.TopTmdbID = "5", season.TmdbID = "6";
  auto items = Insert({a, b, c, series, season, Item(d::kMediaItemTypeVideo, "V", "/v.mp4")});
  // items follows the insert order: 0 is film A, which becomes watched, and 4 is the season, which
  // becomes the favorite.
  ASSERT_OK(store().UpsertWatchProgress(user_, items[0].ID, 1, std::nullopt, util::SysTime(std::chrono::seconds(1))));
  ASSERT_OK(store().SetFavorite(user_, items[4].ID, util::SysTime(std::chrono::seconds(2))));

  ASSERT_OK_AND_ASSIGN(MediaListFacets f, store().GetMediaFacets(user_, MediaListQuery{.Category = "movie"}));
  // The movie filter is lifted for the categories: 3 films, 1 series and 1 video make 5. The
  // facets below count just the three films.
  EXPECT_EQ(Pairs(f.Categories), (P{{"all", 5}, {"movie", 3}, {"tv", 1}, {"other", 1}}));
  EXPECT_EQ(Pairs(f.Genres), (P{{"剧情", 2}, {"喜剧", 1}, {"Drama", 1}}));
  EXPECT_EQ(Pairs(f.Years), (P{{"2021", 1}, {"2005", 1}, {"1999", 1}}));
  EXPECT_EQ(Pairs(f.Languages), (P{{"EN", 1}, {"ja", 1}, {"pt", 1}}));
  EXPECT_EQ(Pairs(f.Regions), (P{{"US", 1}}));
  EXPECT_EQ(Pairs(f.Resolutions), (P{{"4K", 1}, {"1080P", 1}}))
      << "largest width and height across tracks; 1920 by 0 has no label";
  // A has a TmdbID; B and C have none.
  EXPECT_EQ(Pairs(f.MatchStatus), (P{{"matched", 1}, {"unmatched", 2}}));
  EXPECT_EQ(Pairs(f.WatchStatus), (P{{"watched", 1}, {"unwatched", 2}}));

  ASSERT_OK_AND_ASSIGN(auto favorites, store().GetMediaFacets(user_, MediaListQuery{.Filter = "favorite"}));
  // The favorite season counts under tv, and categories without a favorite stay in the list with
  // 0.
  EXPECT_EQ(Pairs(favorites.Categories), (P{{"all", 1}, {"movie", 0}, {"tv", 1}, {"other", 0}}));
  EXPECT_EQ(d::ApplyMediaListFacetVisibility(favorites, MediaListQuery{.Filter = "favorite"}).MatchStatus.size(), 2u);
  // The visibility step drops the match status for a default query and keeps it for the favorite
  // filter above.
  EXPECT_TRUE(d::ApplyMediaListFacetVisibility(favorites, {}).MatchStatus.empty());

  // For a user without media, facets with a fixed set of values keep their rows at 0, while the
  // open ones are empty lists. The JSON comparison also fixes the order of the keys.
  ASSERT_OK_AND_ASSIGN(auto empty, store().GetMediaFacets(NewUser(), {}));
  EXPECT_EQ(Pairs(empty.Categories), (P{{"all", 0}, {"movie", 0}, {"tv", 0}, {"other", 0}}));
  EXPECT_EQ(util::DumpJson(empty),
            R"({"categories":[{"value":"all","count":0},{"value":"movie","count":0},{"value":"tv","count":0},)"
            R"({"value":"other","count":0}],"genres":[],"languages":[],"regions":[],"years":[],"resolutions":[],)"
            R"("matchStatus":[{"value":"matched","count":0},{"value":"unmatched","count":0}],)"
            R"("watchStatus":[{"value":"watched","count":0},{"value":"unwatched","count":0}]})");
}

TEST_F(FacetsTest, EachFacetCountsTheRowsOfEveryOtherFilter) {
  auto film = [&](std::string title, int64_t year, std::string genre, std::string language, int64_t width) {
    MediaItem m = Film(std::move(title), year, {std::move(genre)});
    // Three of the films are from 2021, so the title is added to keep their paths apart.
    m.Path += "/" + m.Title, m.Language = std::move(language);
    m.VideoTracks = {d::NewEmbeddedVideoInfo(0, "", "", "", width, width * 9 / 16, 0, 0, 0, "")};
    return m;
  };
  auto items = Insert({film("A", 2021, "剧情", "en", 3840), film("B", 2021, "喜剧", "en", 1920),
                       film("C", 1999, "剧情", "ja", 3840), film("D", 2021, "剧情", "ja", 1920)});
  ASSERT_OK(store().UpsertWatchProgress(user_, items[3].ID, 1, std::nullopt, util::SysTime(std::chrono::seconds(1))));
  // In the first case, years ignore the year filter: 剧情 in 4K leaves A (2021) and C (1999).
  // Resolutions ignore 4K: 剧情 of 2021 leaves A (4K) and D (1080P). In the second case D is the one
  // watched film, but the watch facet lifts that filter and counts all of 2021: D watched, A and B
  // unwatched.
  struct Case {
    MediaListQuery query;
    P years, genres, resolutions, languages, watch;
  } cases[] = {
      {{.Genre = "剧情", .Year = 2021, .Resolution = "4K"},
       {{"2021", 1}, {"1999", 1}},
       {{"剧情", 1}},
       {{"4K", 1}, {"1080P", 1}},
       {{"en", 1}},
       {{"watched", 0}, {"unwatched", 1}}},
      {{.Year = 2021, .WatchStatus = "watched"},
       {{"2021", 1}},
       {{"剧情", 1}},
       {{"1080P", 1}},
       {{"ja", 1}},
       {{"watched", 1}, {"unwatched", 2}}},
  };
  for (const auto& c : cases) {
    ASSERT_OK_AND_ASSIGN(MediaListFacets f, store().GetMediaFacets(user_, c.query));
    EXPECT_EQ(Pairs(f.Years), c.years);
    EXPECT_EQ(Pairs(f.Genres), c.genres);
    EXPECT_EQ(Pairs(f.Resolutions), c.resolutions);
    EXPECT_EQ(Pairs(f.Languages), c.languages);
    EXPECT_EQ(Pairs(f.WatchStatus), c.watch);
  }
}

TEST_F(FacetsTest, StoredResolutionLabelFollowsTheTracksOnEveryWrite) {
  // Largest width and largest height across the tracks, around each step.
  struct Case {
    // One side is enough to reach a label: 7680 by 1 is 8K, while 7679 by 4319 misses both limits
    // and falls to 4K. Below 480P the label is the size itself, as in 853x479.
    std::vector<std::pair<int64_t, int64_t>> tracks;
    std::string label;  // "" when both sizes are not above 0
  } cases[] = {
      {{{7680, 1}}, "8K"},
      {{{7679, 4319}}, "4K"},
      {{{2560, 1440}}, "2K"},
      {{{1919, 1079}}, "720P"},
      {{{1920, 10}, {10, 1080}}, "1080P"},
      {{{854, 1}}, "480P"},
      {{{853, 479}}, "853x479"},
      {{{1, 1}}, "1x1"},
      {{{3840, 0}}, ""},
      {{{0, 1080}}, ""},
      {{}, ""},
  };
  std::vector<MediaItem> films;
  for (const auto& c : cases) {
    // Year 2000 plus the index gives every film its own path.
    MediaItem m = Film("F" + std::to_string(films.size()), 2000 + static_cast<int64_t>(films.size()), {});
    for (const auto& [w, h] : c.tracks) {
      m.VideoTracks.push_back(d::NewEmbeddedVideoInfo(0, "", "", "", w, h, 0, 0, 0, ""));
    }
    if (!c.label.empty()) {
      EXPECT_EQ(d::ResolveMediaTrackResolutionLabel(m.VideoTracks), c.label);
    }
    films.push_back(std::move(m));
  }
  films = Insert(films);
  auto facet_of = [&](const std::string& label) -> int64_t {
    auto f = store().GetMediaFacets(user_, {});
    EXPECT_TRUE(f.has_value());
    // A fatal gtest assertion cannot be used in a function that returns a value, hence the early
    // return. The -1 keeps a failed query from passing as a count of 0.
    if (!f) return -1;
    for (const auto& r : f->Resolutions) {
      if (r.Value == label) return r.Count;
    }
    // A label without items has no row in the facet, which reads as 0 here.
    return 0;
  };
  auto listed = [&](const std::string& label) {
    std::vector<uint64_t> ids;
    auto page = store().ListMedia(user_, MediaListQuery{.Resolution = label}, {0, 100});
    EXPECT_TRUE(page.has_value());
    if (!page) return ids;
    for (const auto& m : *page) ids.push_back(m.ID);
    return ids;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].label.empty()) continue;
    // Every label occurs once in the table, so one item must be counted and the filter must find
    // exactly that film.
    EXPECT_EQ(facet_of(cases[i].label), 1) << cases[i].label;
    EXPECT_EQ(listed(cases[i].label), std::vector<uint64_t>{films[i].ID}) << cases[i].label;
  }
  ASSERT_OK_AND_ASSIGN(MediaListFacets all, store().GetMediaFacets(user_, {}));
  // Eight of the eleven cases have a label; the last three do not.
  EXPECT_EQ(all.Resolutions.size(), 8u) << "items without both sizes are counted nowhere";

  // A new probe of the 8K film: its facet and its filter follow at once.
  films[0].VideoTracks = {d::NewEmbeddedVideoInfo(0, "", "", "", 1280, 720, 0, 0, 0, "")};
  ASSERT_OK(store().UpdateMedia(films[0]));
  EXPECT_EQ(facet_of("8K"), 0);
  EXPECT_EQ(facet_of("720P"), 2);
  // Film 3 was 720P from the start (1919 by 1079) and film 0 has just joined it. The order is
  // checked too: 2003 before 2000.
  EXPECT_EQ(listed("720P"), (std::vector<uint64_t>{films[3].ID, films[0].ID}));
}

TEST(FacetOrder, RanksThenCollationOrBytes) {
  MediaListFacets f;
  // Numbers inside a name compare by value: 第2季 comes before 第10季, though by bytes the 1 would
  // come first.
  f.Genres = {{"Comedy", 1}, {"喜剧", 1}, {"剧情", 1}, {"第10季", 1}, {"第2季", 1}};
  // EN and ja have a rank and lead; ar and pt follow by bytes. Counts do not decide: pt has 5 and
  // is last.
  f.Languages = {{"pt", 5}, {"ja", 1}, {"EN", 1}, {"ar", 1}};
  f.Regions = {{"xx", 1}, {"us", 2}, {"US", 1}, {"cn", 1}};
  f.Resolutions = {{"640x360", 9}, {"480P", 1}, {"8K", 1}};
  f.Years = {{1999, 1}, {2021, 1}, {2005, 1}};
  f.Categories = {{"other", 1}, {"all", 1}};
  MediaListFacets s = d::SortMediaListFacets(f);
  std::vector<std::string> genres;
  for (const auto& g : s.Genres) genres.push_back(g.Value);
  EXPECT_EQ(genres[0], "剧情");
  EXPECT_EQ(genres[1], "喜剧");
  auto pos = [&](const std::string& v) { return std::find(genres.begin(), genres.end(), v) - genres.begin(); };
  EXPECT_LT(pos("第2季"), pos("第10季"));
  EXPECT_EQ(Pairs(s.Languages), (P{{"EN", 1}, {"ja", 1}, {"ar", 1}, {"pt", 5}}));
  EXPECT_EQ(Pairs(s.Regions), (P{{"cn", 1}, {"us", 2}, {"US", 1}, {"xx", 1}}));
  // Named labels go before plain sizes, so 640x360 comes last despite its count of 9.
  EXPECT_EQ(Pairs(s.Resolutions), (P{{"8K", 1}, {"480P", 1}, {"640x360", 9}}));
  EXPECT_EQ(Pairs(s.Years), (P{{"2021", 1}, {"2005", 1}, {"1999", 1}}));
  EXPECT_EQ(Pairs(s.Categories), (P{{"all", 1}, {"other", 1}}));
  // The rank ignores case and surrounding spaces.
  EXPECT_EQ(d::MediaResolutionRank(" 1080p "), 3);
}

TEST_F(FacetsTest, GenreTilesAvoidRepeatedCovers) {
  // Newest year first inside a genre; the film X heads both genres.
  auto items = Insert({Film("X", 2022, {"剧情", "喜剧"}, "/x.jpg"), Film("Y", 2010, {"喜剧"}, "/x.jpg"),
                       Film("Z", 2000, {"喜剧"}, "/z.jpg"), Film("Solo", 1990, {"动作"}),
                       Film("Shared", 1980, {"恐怖"}, "/x.jpg")});
  ASSERT_OK_AND_ASSIGN(auto tiles, store().ListMediaGenreOverviews(user_));
  std::vector<std::tuple<std::string, int64_t, std::string>> got;
  for (const auto& t : tiles) got.emplace_back(t.Value, t.Count, t.CoverItem.Title);
  using T = std::tuple<std::string, int64_t, std::string>;
  // 喜剧 has X, Y and Z and takes X. 剧情 has nothing but X, and Shared is alone in 恐怖 with a picture
  // already used, so both covers repeat rather than leave a tile without one.
  EXPECT_EQ(got, (std::vector<T>{{"喜剧", 3, "X"}, {"剧情", 1, "X"}, {"动作", 1, "Solo"}, {"恐怖", 1, "Shared"}}));

  // Second genre: its first row is used, so the next unused item with an
  // unused picture wins.
  auto more = Insert(Film("W", 1970, {"剧情"}, "/w.jpg"));
  ASSERT_OK_AND_ASSIGN(auto again, store().ListMediaGenreOverviews(user_));
  // With W added 剧情 has 2 films, still fewer than the 3 of 喜剧, so 喜剧 keeps its place and X is used
  // up before 剧情 gets its cover.
  EXPECT_EQ(again[0].Value, "喜剧");
  EXPECT_EQ(again[0].CoverItem.Title, "X");
  EXPECT_EQ(again[1].Value, "剧情");
  EXPECT_EQ(again[1].CoverItem.Title, "W");

  ASSERT_OK_AND_ASSIGN(auto years, store().ListMediaYearOverviews(user_));
  // Six films from six different years give one tile each, newest first.
  ASSERT_EQ(years.size(), 6u);
  EXPECT_EQ(years[0].Value, 2022);
  EXPECT_EQ(years[0].CoverItem.ID, items[0].ID);
  EXPECT_EQ(years.back().Value, 1970);
  // Compares the whole text, so a cover item must carry exactly these fields, with the empty
  // poster written out.
  EXPECT_EQ(
      util::DumpJson(years.back().CoverItem),
      R"({"id":)" + std::to_string(more.ID) +
          R"(,"itemType":"Movie","title":"W","poster":"","backdrop":"/w.jpg","path":"/m/1970","productionYear":1970})");
}

}  // namespace facets_test_cc
}  // namespace
}  // namespace media::store

/*
 * Checks catalogue search: keyword matching on titles and paths, the lookup of people through the
 * casts of items, and the cut of result groups at kSearchGroupLimit. The tests insert their own
 * rows through the fixture for user_ and then query through store(). SearchMediaByCategory gives
 * the hits in groups, and SearchMedia gives the same groups joined into one list without repeats.
 * Expected results depend on byte-wise ordering and on the order of insertion, so renaming or
 * moving a row can change them.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"

namespace media::store {
namespace {
namespace search_test_cc {

using domain::MediaCastInfo;
using domain::MediaItem;
using testing::CatalogueTest;
using testing::Titles;
namespace d = domain;

using S = std::vector<std::string>;

// An empty id makes a person known by name only; the tests expect such people to be told apart by
// name and original name.
MediaCastInfo Person(std::string id, std::string name, double popularity = 1, std::string original = "") {
  return {
      .TmdbID = std::move(id), .Name = std::move(name), .OriginalName = std::move(original), .Popularity = popularity};
}

class SearchTest : public CatalogueTest {
 protected:
  // Gives the films built in CastsAndWorks distinct paths. GoogleTest creates a new fixture object
  // for each test, so the count starts at 0.
  int counter_ = 0;
};

TEST_F(SearchTest, KeywordIsLiteralAndCaseInsensitive) {
  // Some rows differ only where a raw LIKE pattern would be too loose: with % and _ left as
  // wildcards, "00%" would also find "1000 Love", and "a_b" would also find "aXb".
  Insert({Item(d::kMediaItemTypeMovie, "100% Love", "/m/love.mkv"),
          Item(d::kMediaItemTypeMovie, "1000 Love", "/m/k.mkv"), Item(d::kMediaItemTypeMovie, "a_b", "/m/ab.mkv"),
          Item(d::kMediaItemTypeMovie, "aXb", "/m/axb.mkv"), Item(d::kMediaItemTypeMovie, "back\\slash", "/m/bs.mkv"),
          Item(d::kMediaItemTypeSeries, "LOVE Show"), Item(d::kMediaItemTypeEpisode, "love episode", "/tv/love/e1.mkv"),
          Item(d::kMediaItemTypeVideo, "clip", "/v/Love.mp4")});
  // The files column holds hits on the path, in path order: " love " finds /m/love.mkv,
  // /tv/love/e1.mkv and /v/Love.mp4. An episode whose title matches is expected there only, not
  // under tv or others. The blanks around the keyword have to be trimmed, since no row contains it
  // with both.
  struct Case {
    std::string keyword;
    S movies, tv, others, files;
  } cases[] = {
      {"00%", {"100% Love"}, {}, {}, {}},
      {"a_b", {"a_b"}, {}, {}, {}},
      {"\\", {"back\\slash"}, {}, {}, {}},
      // The test cluster collates in C.UTF-8: byte order.
      {" love ", {"100% Love", "1000 Love"}, {"LOVE Show"}, {}, {"100% Love", "love episode", "clip"}},
  };
  for (const auto& c : cases) {
    ASSERT_OK_AND_ASSIGN(auto r, store().SearchMediaByCategory(user_, c.keyword));
    EXPECT_EQ(Titles(r.Movies), c.movies) << c.keyword;
    EXPECT_EQ(Titles(r.TV), c.tv) << c.keyword;
    EXPECT_EQ(Titles(r.Others), c.others) << c.keyword;
    EXPECT_EQ(Titles(r.Files), c.files) << c.keyword;
  }
  ASSERT_OK_AND_ASSIGN(auto flat, store().SearchMedia(user_, "love"));
  EXPECT_EQ(Titles(flat), (S{"100% Love", "1000 Love", "LOVE Show", "love episode", "clip"}))
      << "each item once, in the place of its first group";
}

TEST_F(SearchTest, CastsAndWorks) {
  auto film = [&](std::string title, std::vector<MediaCastInfo> casts) {
    MediaItem m = Item(d::kMediaItemTypeMovie, std::move(title), "/m/" + std::to_string(counter_++));
    m.Casts = std::move(casts);
    return m;
  };
  MediaItem series = Item(d::kMediaItemTypeSeries, "Show");
  series.TmdbID = series.TopTmdbID = "900";
  series.Casts = {Person("7", "Ann Lee", 5)};
  std::vector<MediaItem> items{film("F1", {Person("7", "Ann Lee", 2)}), film("F2", {Person("7", "Ann Lee", 9)}),
                               film("F3", {Person("7", "Ann Lee", 1), Person("", "No Id", 1, "X")}),
                               film("F4", {Person("", "No Id", 1, "X"), Person("", "No Id", 1, "Y")}), series};
  // The seasons get no cast of their own, so person 7 can reach them only through the ids that tie
  // them to other rows.
  for (int n = 1; n <= 4; ++n) {
    MediaItem season = Item(d::kMediaItemTypeSeason, "Show S" + std::to_string(n));
    season.TmdbID = "90" + std::to_string(n), season.TopTmdbID = season.ParentTmdbID = "900";
    season.SeasonNumber = n;
    items.push_back(season);
  }
  for (int n = 1; n <= 2; ++n) {
    MediaItem e = Item(d::kMediaItemTypeEpisode, "E" + std::to_string(n), "/tv/" + std::to_string(n));
    e.ParentTmdbID = "901", e.TopTmdbID = "900";
    e.Casts = {Person("7", "Ann Lee", 1)};
    items.push_back(e);
  }
  // Added last so that items.back() is this film once Insert has returned the rows with their ids.
  items.push_back(film("Trashed", {Person("8", "Ann Trash", 1)}));
  items = Insert(items);
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items.back().ID}));

  ASSERT_OK_AND_ASSIGN(auto casts, store().SearchCasts(user_, "ann"));
  ASSERT_EQ(casts.size(), 1u) << "the trashed film's person is not found";
  // The highest popularity among the person's entries (2, 9, 1, 5 and 1) wins here, while
  // FindCastByTmdbID below answers with the entry of F1, which is 2.
  EXPECT_EQ(casts[0].Cast.Popularity, 9);
  EXPECT_EQ(casts[0].WorkCount, 7) << "three films and four seasons";
  ASSERT_OK_AND_ASSIGN(auto no_id, store().SearchCasts(user_, "no id"));
  // The person with original name X is in both F3 and F4 but makes one entry; Y makes the other.
  // Without a TMDB id no works are counted.
  ASSERT_EQ(no_id.size(), 2u) << "same name, different original names";
  EXPECT_EQ(no_id[0].WorkCount, 0);

  ASSERT_OK_AND_ASSIGN(auto works, store().ListMediaWorksByCastTmdbID(user_, "7"));
  EXPECT_EQ(works.size(), 7u);
  ASSERT_OK_AND_ASSIGN(auto found, store().FindCastByTmdbID(user_, "7"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Popularity, 2) << "the oldest film's entry";
  ASSERT_OK_AND_ASSIGN(auto missing, store().FindCastByTmdbID(user_, "8"));
  EXPECT_FALSE(missing.has_value());
  ASSERT_OK_AND_ASSIGN(auto none, store().ListMediaWorksByCastTmdbID(user_, "8"));
  EXPECT_TRUE(none.empty());
}

TEST_F(SearchTest, EachGroupIsCutAtTheLimit) {
  // One row more than fits in a group, so that just one is cut. Padding to three digits keeps byte
  // order equal to number order while the numbers stay below 1000.
  const int n = kSearchGroupLimit + 1;
  auto padded = [](int i) { return fmt::format("{:03}", i); };
  std::vector<MediaItem> items;
  for (int i = 0; i < n; ++i) {
    MediaItem movie = Item(d::kMediaItemTypeMovie, "cap movie " + padded(i), "/m/cap" + padded(i) + ".mkv");
    movie.Casts = {Person("p" + padded(i), "cap person " + padded(i), i)};
    // The most popular person plays in two films, the last one and film 1, and must still come out
    // as one entry with both works counted.
    if (i == 1) movie.Casts.push_back(Person("p" + padded(n - 1), "cap person " + padded(n - 1), n - 1));
    items.push_back(std::move(movie));
    items.push_back(Item(d::kMediaItemTypeSeries, "cap series " + padded(i)));
    items.push_back(Item(d::kMediaItemTypeVideo, "cap video " + padded(i), "/v/cap" + padded(i) + ".mp4"));
  }
  Insert(std::move(items));

  ASSERT_OK_AND_ASSIGN(auto r, store().SearchMediaByCategory(user_, "cap"));
  const size_t limit = kSearchGroupLimit;
  ASSERT_EQ(r.Movies.size(), limit);
  EXPECT_EQ(r.Movies.back().Title, "cap movie " + padded(limit - 1));
  ASSERT_EQ(r.TV.size(), limit);
  EXPECT_EQ(r.TV.front().Title, "cap series 000");
  ASSERT_EQ(r.Others.size(), limit);
  // The film paths alone overfill this group, as /m sorts before /v. Its films are all in Movies
  // already, so the flat list below gets nothing new from it.
  ASSERT_EQ(r.Files.size(), limit);
  EXPECT_EQ(r.Files.back().Path, "/m/cap" + padded(limit - 1) + ".mkv") << "paths in order, films before videos";
  ASSERT_EQ(r.Casts.size(), limit);
  EXPECT_EQ(r.Casts.front().Cast.Name, "cap person " + padded(n - 1)) << "most popular first, once";
  EXPECT_EQ(r.Casts.front().WorkCount, 2);
  EXPECT_EQ(r.Casts.back().Cast.Name, "cap person 001") << "the least popular is cut";
  ASSERT_OK_AND_ASSIGN(auto flat, store().SearchMedia(user_, "cap"));
  EXPECT_EQ(flat.size(), 3 * limit) << "films, series and videos; path hits repeat films";
}

}  // namespace search_test_cc
}  // namespace
}  // namespace media::store

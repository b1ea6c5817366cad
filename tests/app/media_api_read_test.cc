/*
 * Checks the read routes of the media API: ids in the path, ownership, paging, query rules, search
 * and the smaller lists. The tests share one service but start with a new user each, so expected
 * totals such as 0 or 55 come from what the test itself added. Most of them run a table of
 * requests against exact answer texts, built with Invalid and the constants of the fixture.
 * Byte-for-byte comparison makes wording and key order part of the contract, so a changed message
 * has to be changed here as well.
 */
#include <gtest/gtest.h>

#include "app/media_api_fixture.h"

namespace app {
namespace {
namespace media_api_read_test_cc {

using media::domain::kMediaItemTypeMovie;
using testing::MediaAPITest;

// A suite name of its own means SetUpTestSuite runs for it, so these tests get their own service
// process.
class MediaReadE2E : public MediaAPITest {};

TEST_F(MediaReadE2E, ItemIDsInThePath) {
  auto film = Add(Item(kMediaItemTypeMovie, "Fight Club", "/Movies/Fight.Club.1999.mkv"));
  std::string id = std::to_string(film.ID);
  struct Case {
    std::string path;
    int status;
    std::string body;  // empty: only the status is checked
  };
  // Separates malformed ids from unknown ones. A sign, an exponent, an encoded blank or a NUL byte
  // is a 400. Plain digits are well formed whatever their size: 9223372036854775808 is one more
  // than a signed 64-bit integer holds, yet the answer is 404, the same as for 0.
  const Case cases[] = {
      {"/media/abc", 400, Invalid("id must be a non-negative integer")},
      {"/media/-1", 400, Invalid("id must be a non-negative integer")},
      {"/media/1e3", 400, Invalid("id must be a non-negative integer")},
      {"/media/%2012", 400, Invalid("id must be a non-negative integer")},
      {"/media/%00", 400, Invalid("id must be a non-negative integer")},
      {"/media/0", 404, kNotFound},
      {"/media/9223372036854775808", 404, kNotFound},
      {"/media/99999999999999999999999", 404, kNotFound},
      {"/media/" + id, 200, ""},
  };
  for (const Case& c : cases) {
    auto res = Get(c.path);
    // Without an answer the lines below would dereference nothing, so the test stops here and
    // names the path.
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path << " " << res->body;
    if (!c.body.empty()) {
      EXPECT_EQ(res->body, c.body) << c.path;
    }
  }
  EXPECT_EQ(Body(Get("/media/" + id))["title"], "Fight Club");
}

TEST_F(MediaReadE2E, BadIDsCreateNoManager) {
  // The user id must not be used by another test of this suite: the check is that the debug page
  // has never heard of it, although a request with a bad id was made in its name.
  ASSERT_EQ(service_->Client().Get("/media/abc", As("never-resolved"))->status, 400);
  // "ops" is the operator user named in the service's environment.
  auto debug = service_->Client().Get("/service/debug", As("ops"));
  ASSERT_EQ(debug->status, 200);
  EXPECT_EQ(debug->body.find("never-resolved"), std::string::npos) << debug->body;
}

// An item of another user has to look exactly like an id that doesn't exist, so the answer gives
// away nothing about it.
TEST_F(MediaReadE2E, AnotherUsersItemIsNotFoundOnEveryItemRoute) {
  std::string other = user_ + "-other";
  auto other_op = NewOperator(other);
  media::domain::MediaItem item = Item(kMediaItemTypeMovie, "Secret Film", "/Movies/Secret.mkv");
  // Item fills in the current user, so the owner has to be replaced. The item is then added
  // through that owner's operator, passed explicitly to Add.
  item.UserID = other;
  std::string id = std::to_string(Add({item}, other_op.get()).front().ID);
  struct Case {
    const char* method;
    std::string path;
    std::string body;
  };
  // Reads, writes and scrapes are mixed on purpose. The bodies are valid, so the 404 comes from
  // the ownership of the item and not from a rejected body.
  const Case cases[] = {
      {"GET", "/media/" + id, ""},
      {"PATCH", "/media/" + id + "/watch-state", R"({"selectedSubtitleId":"1"})"},
      {"PATCH", "/media/" + id + "/watch-state", R"({"progressSeconds":5})"},
      {"DELETE", "/media/" + id + "/watch-state", ""},
      {"PUT", "/media/" + id + "/favorite", ""},
      {"DELETE", "/media/" + id + "/favorite", ""},
      {"DELETE", "/media/" + id + "/match", ""},
      {"POST", "/media/" + id + "/rescrape", ""},
      {"POST", "/media/manual-scrape/movie", R"({"mediaId":)" + id + R"(,"movieTmdbId":"550"})"},
  };
  for (const Case& c : cases) {
    auto res = Send(c.method, c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << c.method << " " << c.path;
    EXPECT_EQ(res->body, kNotFound) << c.method << " " << c.path;
  }
  // Here the id travels in a list in the body and not in the path or as a single field.
  auto preview = Send("POST", "/media/manual-scrape/parse-preview", R"({"mediaIds":[)" + id + "]}");
  EXPECT_EQ(preview->status, 404);
  EXPECT_EQ(preview->body, kNotFound);
  EXPECT_EQ(preview->body.find("Secret"), std::string::npos);
  // 200 is the largest page the list accepts, and this user has added nothing, so the foreign
  // title would show if it leaked.
  EXPECT_EQ(Get("/media?limit=200")->body.find("Secret"), std::string::npos);
  // Still there, untouched, for its owner.
  auto own = service_->Client().Get("/media/" + id, As(other));
  EXPECT_EQ(own->status, 200);
  // The refused PUT on the favorite route above must have left no trace in the owner's state.
  EXPECT_EQ(Body(own)["state"]["isFavorite"], false);
}

TEST_F(MediaReadE2E, ListPagingAndTheKeysOfTheAnswer) {
  std::vector<media::domain::MediaItem> items;
  // 55 is five more than the default page of 50, so the default limit and the last partial page
  // can both be seen.
  for (int i = 0; i < 55; ++i) items.push_back(Item(kMediaItemTypeMovie, "Film " + std::to_string(i)));
  Add(items);

  // One above the highest limit is refused, not cut down to 200.
  EXPECT_EQ(Get("/media?limit=201")->status, 400);
  // A limit of 0 asks for the default page size. The genre comes back trimmed, which is checked
  // further down.
  auto page = Get("/media?limit=0&genre=%20Drama%20");
  ASSERT_EQ(page->status, 200) << page->body;
  util::Json all = Body(Get("/media?limit=0"));
  std::vector<std::string> keys;
  for (auto& [key, value] : all.items()) keys.push_back(key);
  // Compares the order as well as the names of the keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"items", "offset", "limit", "total", "source", "libraryId", "filter",
                                            "category", "genre", "language", "region", "year", "resolution",
                                            "matchStatus", "watchStatus", "sort"}));
  // The page holds 50 items while total still counts all 55.
  EXPECT_EQ(all["items"].size(), 50u);
  EXPECT_EQ(all["limit"], 50);
  EXPECT_EQ(all["total"], 55);
  EXPECT_EQ(all["source"], "all");
  EXPECT_EQ(all["category"], "all");
  EXPECT_EQ(Body(page)["genre"], "Drama");
  // Ten are asked for from position 50, but 55 - 50 leaves five.
  EXPECT_EQ(Body(Get("/media?offset=50&limit=10"))["items"].size(), 5u);
}

// Every key of the query is read into the list query and echoed as the
// service used it, whichever the types of the fields.
TEST_F(MediaReadE2E, EveryQueryKeyIsReadAndEchoed) {
  util::Json trash = Body(Get("/media/trash?libraryId=7&category=movie&genre=%20Drama%20&year=1999&sort=titleAsc"));
  // The items are taken out so that the remaining object can be compared in one go, which also
  // catches a key too many.
  trash.erase("items");
  // The trash list answers without offset and limit. libraryId 7 is echoed with source "all"
  // although no such library was made; a library is looked up when source=library is given.
  EXPECT_EQ(trash, util::Json::parse(R"({"total": 0, "source": "all", "libraryId": 7, "filter": "",
      "category": "movie", "genre": "Drama", "language": "", "region": "", "year": 1999, "resolution": "",
      "matchStatus": "", "watchStatus": "", "sort": "titleAsc"})"));
  util::Json listed =
      Body(Get("/media?filter=favorite&category=tv&genre=Drama&language=en&region=US&year=1999&resolution=4K"
               "&matchStatus=unmatched&watchStatus=unwatched&sort=favoriteAtDesc&offset=2&limit=3"));
  // filter=favorite has to accompany sort=favoriteAtDesc, or the request would be refused. The
  // keys not sent come back as their defaults, "all" and 0.
  listed.erase("items");
  EXPECT_EQ(listed, util::Json::parse(R"({"offset": 2, "limit": 3, "total": 0, "source": "all", "libraryId": 0,
      "filter": "favorite", "category": "tv", "genre": "Drama", "language": "en", "region": "US", "year": 1999,
      "resolution": "4K", "matchStatus": "unmatched", "watchStatus": "unwatched", "sort": "favoriteAtDesc"})"));
}

TEST_F(MediaReadE2E, QueryRulesAndTheirTexts) {
  struct Case {
    std::string path;
    std::string detail;  // empty: 200
  };
  // Pairs to keep in mind when changing the checks: a limit too big for its type has its own text,
  // "out of range", while a year that is too big gets the range text whether it is 10000 or
  // 99999999999. The cases with an empty detail show that a rule stops where it should, as with
  // favoriteAtDesc once filter=favorite is there.
  const Case cases[] = {
      {"/media?source=library", "libraryId is required when source=library"},
      {"/media?source=library&libraryId=3&filter=recent", "filter is not supported when source=library"},
      {"/media?sort=favoriteAtDesc", "favoriteAt sort requires filter=favorite"},
      {"/media/facets?sort=favoriteAtAsc&filter=recent", "favoriteAt sort requires filter=favorite"},
      {"/media/trash?language=en", "extended filters are not supported for trash list"},
      {"/media/trash?watchStatus=watched", "extended filters are not supported for trash list"},
      {"/media/trash?filter=recent", "filter is not supported for trash list"},
      {"/media/trash?source=library&libraryId=2", "source=library is not supported for trash list"},
      {"/media/trash?genre=Drama&year=1999&offset=3", ""},
      {"/media?sort=favoriteAtDesc&filter=favorite", ""},
      {"/media/folders?sort=favoriteAtAsc",
       "sort must be one of createdAtDesc createdAtAsc titleAsc titleDesc yearDesc yearAsc ratingDesc ratingAsc"},
      {"/media?limit=201", "limit must be between 0 and 200"},
      {"/media?offset=-1", "offset must be 0 or more"},
      {"/media?limit=abc", "limit must be an integer"},
      {"/media?limit=99999999999", "limit is out of range"},
      {"/media?year=10000", "year must be between 0 and 9999"},
      {"/media?year=99999999999", "year must be between 0 and 9999"},
      {"/media?year=1999.5", "year must be an integer"},
      {"/media?language=en&watchStatus=seen", "watchStatus must be one of watched unwatched"},
      {"/media?region=%FF", "region must be valid UTF-8 text"},
      {"/media?libraryId=-4", "libraryId must be a non-negative integer"},
      {"/media?libraryId=9223372036854775808", "libraryId must be 9223372036854775807 or less"},
      {"/media?category=films", "category must be one of all movie tv other"},
      {"/media?genre=a%00b", "genre must not contain NUL characters"},
      {"/media/related", "parentTmdbId is required"},
      {"/media/related?parentTmdbId=1&limit=501", "limit must be between 0 and 500"},
      {"/media/directory-children?parentId=0", "parentId must be between 1 and 9223372036854775807"},
      {"/media/recent-played", "tmdbId is required"},
  };
  for (const Case& c : cases) {
    auto res = Get(c.path);
    ASSERT_TRUE(res) << c.path;
    // An empty detail marks a request that has to be accepted.
    if (c.detail.empty()) {
      EXPECT_EQ(res->status, 200) << c.path << " " << res->body;
    } else {
      EXPECT_EQ(res->status, 400) << c.path;
      EXPECT_EQ(res->body, Invalid(c.detail)) << c.path;
    }
  }
}

TEST_F(MediaReadE2E, SearchTrimsTheKeywordAndGroupsHits) {
  auto film = Item(kMediaItemTypeMovie, "Fight Club", "/Movies/Fight.Club.mkv");
  // The TMDB id makes this a matched film; the search below has to put it in the movies group.
  film.TmdbID = "550";
  Add(film);
  // Two encoded blanks are nothing after trimming, so they get the same answer as no keyword at
  // all.
  EXPECT_EQ(Get("/media/search?keyword=%20%20")->body, Invalid("keyword is required"));
  EXPECT_EQ(Get("/media/search")->body, Invalid("keyword is required"));
  auto res = Get("/media/search?keyword=%20Fight%20");
  ASSERT_EQ(res->status, 200) << res->body;
  util::Json body = Body(res);
  // The trimmed keyword is the one echoed, and the one that found the film.
  EXPECT_EQ(body["keyword"], "Fight");
  ASSERT_EQ(body["items"].size(), 1u);
  EXPECT_EQ(body["groups"]["movies"].size(), 1u);
  // A group without hits is an empty array, never null or left out, so a client can loop over it
  // without a check.
  EXPECT_EQ(body["groups"]["casts"], util::Json::array());
  std::vector<std::string> groups;
  for (auto& [key, value] : body["groups"].items()) groups.push_back(key);
  EXPECT_EQ(groups, (std::vector<std::string>{"movies", "tv", "others", "casts", "files"}));
}

TEST_F(MediaReadE2E, OtherReads) {
  auto film = Item(kMediaItemTypeMovie, "Fight Club", "/Movies/Fight.Club.mkv");
  film.TmdbID = "550";
  // The variable is replaced by the stored item, because the id exists only in what Add returns.
  film = Add(film);
  std::string id = std::to_string(film.ID);
  auto children = Body(Get("/media/directory-children?parentId=" + id));
  // An item without children gives an empty list, not a 404, even when it is a film and not a
  // folder.
  EXPECT_EQ(children, (util::Json{{"items", util::Json::array()}, {"parentId", film.ID}}));
  // The parent id is taken as text, so "none" is accepted and simply matches nothing. Unlike in
  // the main list, a missing limit is echoed as 0.
  auto related = Body(Get("/media/related?parentTmdbId=none&offset=4"));
  EXPECT_EQ(related["offset"], 4);
  EXPECT_EQ(related["limit"], 0);
  EXPECT_EQ(related["parentTmdbId"], "none");
  // The film with this id is stored but nothing was played, so the answer is found: false and not
  // an error.
  EXPECT_EQ(Get("/media/recent-played?tmdbId=550")->body, R"({"tmdbId":"550","found":false})");
  auto folders = Body(Get("/media/folders"));
  EXPECT_EQ(folders["sort"], "");
  EXPECT_EQ(folders["category"], "all");
  // The blank id is caught as a bad request before any lookup, while a well-formed but unknown id
  // gives a 404.
  EXPECT_EQ(Get("/media/cast/%20%20")->body, Invalid("cast tmdb id is required"));
  EXPECT_EQ(Get("/media/cast/287")->body, R"({"code":404,"message":"","error":"cast not found"})");
  EXPECT_EQ(Get("/media/genres")->status, 200);
  EXPECT_EQ(Get("/media/years")->status, 200);
  auto facets = Body(Get("/media/facets"));
  EXPECT_TRUE(facets.contains("facets"));
  EXPECT_EQ(facets["source"], "all");
  // With source=library the id has to name a library of the user, and this user has none.
  for (const std::string path : {"/media?source=library&libraryId=7", "/media/facets?source=library&libraryId=7"}) {
    EXPECT_EQ(Get(path)->body, R"({"code":404,"message":"","error":"library not found"})") << path;
  }
}

}  // namespace media_api_read_test_cc
}  // namespace
}  // namespace app

/*
 * Checks the debug routes of the media API and the poster image route against the running service.
 * Tests fill a fresh user's catalogue through the operator of the fixture, send requests over
 * HTTP, then compare the answer with the service's console output, its behavior log and the
 * catalogue. The export test covers which items count and how a case is built; the wipe test
 * removes items in two steps whose order sets the expected counts. The image test writes cache
 * files itself, so the route has something to serve before the request is made.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/media_api_fixture.h"
#include "media/imagecache/image_url.h"
#include "util/userpath.h"

namespace app {
namespace {
namespace media_api_debug_test_cc {

using media::domain::kMediaItemTypeDirectory;
using media::domain::kMediaItemTypeEpisode;
using media::domain::kMediaItemTypeMovie;
using media::domain::kMediaItemTypeSeason;
using media::domain::kMediaItemTypeVideo;
using testing::MediaAPITest;

class MediaDebugE2E : public MediaAPITest {
 protected:
  // Reads the whole file as text. A file that can't be opened gives an empty string, not an error,
  // so a missing log shows up as a failed find in the caller.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Six items go in and three may count. Folder and Season 1 drop out by type, and Trashed drops out
// because it is soft-deleted first, which leaves Film, Pilot and clip.
TEST_F(MediaDebugE2E, ExportDocumentAndFileName) {
  auto film = Item(kMediaItemTypeMovie, "Film", "/Movies/Film.MOV");
  film.TmdbID = "550";
  film.ProductionYear = 1999;
  film.FileSize = 1234;
  film.AudioTracks = {{.ID = "a1"}, {.ID = "a2"}};
  auto episode = Item(kMediaItemTypeEpisode, "Pilot", "/TV/Show/E01.webm");
  episode.SeasonNumber = 1;
  episode.EpisodeNumber = 1;
  auto trashed = Item(kMediaItemTypeMovie, "Trashed", "/Movies/Trashed.mkv");
  // Add returns the items in the order given, now with their ids, so stored[0] is the film and
  // stored[5] the one to be trashed.
  auto stored =
      Add({film, episode, Item(kMediaItemTypeVideo, "clip", "/Other/clip"),
           Item(kMediaItemTypeDirectory, "Folder", "/Other"), Item(kMediaItemTypeSeason, "Season 1"), trashed});
  ASSERT_TRUE(op_->SoftDeleteMediaByIDs({stored[5].ID}));

  auto res = Send("POST", "/media/debug/scrape-diagnostics/export");
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  // The name carries a run-dependent stamp of eight digits, a hyphen and six digits, so it is
  // matched by pattern. FullMatch also rejects anything before or after it.
  EXPECT_TRUE(RE2::FullMatch(res->get_header_value("Content-Disposition"),
                             R"(attachment; filename="media-scrape-regression-cases-\d{8}-\d{6}\.json")"))
      << res->get_header_value("Content-Disposition");
  // Pins the layout as text: a two-space indent after the opening brace, and no newline at the
  // end.
  EXPECT_EQ(res->body.substr(0, 4), "{\n  ");
  EXPECT_NE(res->body.back(), '\n');
  util::Json doc = Body(res);
  std::vector<std::string> keys;
  for (auto& [key, value] : doc.items()) keys.push_back(key);
  // The order of the keys is part of the check. An object sorted by key would start with "cases",
  // so this passes just when the order of the body survives parsing.
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "generatedAt", "scope", "counts", "cases"}));
  EXPECT_EQ(doc["schemaVersion"], "media-scrape-regression-cases.v1");
  EXPECT_EQ(doc["scope"], (util::Json{{"itemTypes", {"Movie", "Episode", "Video"}}, {"pathMode", "relative"}}));
  EXPECT_EQ(doc["counts"]["total"], 3);
  // How the three items split between exported and failed isn't fixed here; the sum is, so no item
  // may vanish from the counts.
  EXPECT_EQ(doc["counts"]["exported"].get<int>() + doc["counts"]["preSearchFailed"].get<int>(), 3);
  // Must stop the test on failure, because entries 0 and 1 are read by index below.
  ASSERT_GE(doc["cases"].size(), 2u);
  const util::Json& first = doc["cases"][0];
  EXPECT_EQ(first["id"], "media-" + std::to_string(stored[0].ID));
  EXPECT_EQ(first["relativePath"], "Movies/Film.MOV");
  EXPECT_EQ(first["fileSize"], 1234);
  // The test puts no video on disk, so these values have to come from the stored item: .MOV in
  // upper case gives mp4, and the two audio tracks set above give the count 2.
  EXPECT_EQ(first["probe"],
            (util::Json{{"canPlay", true}, {"container", "mp4"}, {"audioTrackCount", 2}, {"subtitleCount", 0}}));
  EXPECT_EQ(first["parse"]["rawName"], "Movies/Film.MOV");
  EXPECT_EQ(first["reason"], "");
  EXPECT_EQ(first["expected"], (util::Json{{"itemType", "Movie"},
                                           {"title", "Film"},
                                           {"tmdbId", "550"},
                                           {"productionYear", 1999},
                                           {"audioTrackCount", 2},
                                           {"subtitleCount", 0}}));
  // The second case is the episode, whose .webm path is reported as mkv.
  EXPECT_EQ(doc["cases"][1]["probe"]["container"], "mkv");
  // A case either has no search titles, written as null, or at least one; an empty list is
  // refused. The clip has no extension, so its probe must leave the container out. If the clip
  // isn't among the cases, that branch is skipped.
  for (const util::Json& c : doc["cases"]) {
    EXPECT_TRUE(c["searchTitles"].is_null() || !c["searchTitles"].empty());
    if (c["relativePath"] == "Other/clip") {
      EXPECT_FALSE(c["probe"].contains("container"));
    }
  }
  EXPECT_TRUE(service_->WaitOutput("事件: 刮削诊断导出完成\n文件名: media-scrape-regression-cases-"));
}

// SetUp gives this test a user of its own, so the totals are zero although the service is shared
// with the other tests of the suite. The cases must be an empty array, not null.
TEST_F(MediaDebugE2E, ExportOfAnEmptyCatalogue) {
  util::Json doc = Body(Send("POST", "/media/debug/scrape-diagnostics/export"));
  EXPECT_EQ(doc["counts"], (util::Json{{"total", 0}, {"exported", 0}, {"preSearchFailed", 0}}));
  EXPECT_EQ(doc["cases"], util::Json::array());
}

TEST_F(MediaDebugE2E, Wipes) {
  // Wiping an empty category succeeds and reports zero.
  EXPECT_EQ(Send("DELETE", "/media/debug/items/other")->body, R"({"count":0})");
  Add({Item(kMediaItemTypeMovie, "A", "/Movies/A.mkv"), Item(kMediaItemTypeMovie, "B", "/Movies/B.mkv"),
       Item(kMediaItemTypeVideo, "c", "/Other/c.mkv")});
  // Removes just the video c. The two movies stay, which is why the full wipe below reports 2 and
  // not 3.
  EXPECT_EQ(Send("DELETE", "/media/debug/items/other")->body, R"({"count":1})");
  EXPECT_EQ(Send("DELETE", "/media/debug/items")->body, kSuccess);
  EXPECT_TRUE(service_->WaitOutput("事件: 调试模式删除全部媒体完成\n媒体数: 2"));
  EXPECT_EQ(Body(Get("/media"))["total"], 0);
  // Root("log") is the folder handed to the service as its log directory, so this reads what the
  // service process wrote.
  std::string behavior = ReadFile(Root("log") + "/behavior.jsonl");
  // A plain text search, so the order of the keys and the spacing of the log line matter. The raw
  // string is split to put this test's user id in the middle.
  EXPECT_NE(behavior.find(R"("module":"media","actorId":")" + user_ +
                          R"(","source":"debug","action":"delete_all","resource":"media_items","count":2)"),
            std::string::npos)
      << behavior;
  EXPECT_NE(
      behavior.find(
          R"("action":"delete","resource":"media_items","count":1,"attributes":{"category":"other","itemTypes":["Directory","Video"]})"),
      std::string::npos)
      << behavior;
}

TEST_F(MediaDebugE2E, PosterImages) {
  EXPECT_EQ(Get("/media/image")->body, R"({"code":400,"message":"","error":"image url is required"})");
  auto other_host = Get("/media/image?url=https%3A%2F%2Fexample.com%2Fa.jpg");
  EXPECT_EQ(other_host->status, 400);
  // rfind with position 0 can match at the start alone, which makes this a prefix test; the rest
  // of the message is left open.
  EXPECT_EQ(Body(other_host)["error"].get<std::string>().rfind("invalid image url", 0), 0u) << other_host->body;

  auto origin = media::imagecache::ConfiguredImageOrigin();
  // Both contents are ten bytes, 4 + 6 and 8 + 2, and the range checks below rely on that. The
  // JPEG literal is cut in two because a hex escape swallows the hex digits after it: \xE0456789
  // would be read as one escape.
  struct Case {
    std::string path;
    std::string content;  // ten bytes
    std::string content_type;
  };
  // The type comes from the file's first bytes, not from its name.
  const Case cases[] = {{"/t/p/w500/poster.JPG",
                         "\xFF\xD8\xFF\xE0"
                         "456789",
                         "image/jpeg"},
                        {"/t/p/w500/still", std::string("\x89PNG\r\n\x1A\n", 8) + "89", "image/png"}};
  for (const Case& c : cases) {
    std::string url = origin.origin + c.path;
    auto checked = media::imagecache::ValidateImageURL(url, origin);
    // The pointer-like result is used on the next lines, so a refused URL has to end the test
    // here.
    ASSERT_TRUE(checked);
    // The cache file is named after the checked fetch URL, not the raw one. SetUpTestSuite sets
    // the cache variable in this process too, so the test and the service work in the same folder.
    std::string file =
        util::JoinCacheDir({"media-images"}) + "/" + media::imagecache::CacheFileName(checked->fetch_url);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed
    // and the file closed before the request below.
    std::ofstream(file, std::ios::binary) << c.content;
    std::string route = "/media/image?url=" + httplib::detail::encode_query_param(url);
    auto res = Get(route);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->body, c.content);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type);
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(res->get_header_value("Content-Security-Policy").find("sandbox"), std::string::npos);
    // Sent back unchanged as If-Modified-Since, so the 304 doesn't depend on the clock or on how
    // the date is written.
    std::string modified = res->get_header_value("Last-Modified");
    ASSERT_FALSE(modified.empty());

    // Me() returns a new set of headers, so the conditional, range and out-of-range requests don't
    // mix their headers.
    httplib::Headers conditional = Me();
    conditional.emplace("If-Modified-Since", modified);
    auto not_modified = service_->Client().Get(route, conditional);
    EXPECT_EQ(not_modified->status, 304);
    EXPECT_EQ(not_modified->body, "");

    httplib::Headers range = Me();
    range.emplace("Range", "bytes=2-5");
    auto part = service_->Client().Get(route, range);
    EXPECT_EQ(part->status, 206);
    // Both ends of a byte range count: 2-5 is four bytes, hence substr(2, 4), out of a total of
    // 10.
    EXPECT_EQ(part->body, c.content.substr(2, 4));
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 2-5/10");

    httplib::Headers beyond = Me();
    // Starts at byte 20 of a ten-byte file, so no part of the range can be served.
    beyond.emplace("Range", "bytes=20-30");
    EXPECT_EQ(service_->Client().Get(route, beyond)->status, 416);
  }
}

}  // namespace media_api_debug_test_cc
}  // namespace
}  // namespace app

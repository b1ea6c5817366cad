/*
 * Checks the tool table from two sides. The first test compares the whole tools listing, as JSON,
 * with a golden file. The second builds media records in memory, maps and encodes them as the
 * tools' output, and validates each payload against the output schema of the tool it is listed
 * under. Each test makes its own manager from a null argument, so they share no state and can run
 * in either order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mcpserver/business/outputs.h"
#include "mcpserver/manager.h"
#include "mcpserver/schema_validate.h"
#include "mcpserver/sdk_client.h"

namespace mcpserver {
namespace {
namespace tool_table_test_cc {

namespace domain = media::domain;

// Set ZEQ_UPDATE_GOLDEN=1 to rewrite the golden file after a deliberate
// change of the tools.
TEST(ToolTableTest, ToolsListMatchesTheGoldenFile) {
  auto manager = NewMcpServerManager(nullptr);
  util::Json listed = manager->S->Tools().List();
  std::filesystem::path golden = testing::ToolsListGoldenPath();
  // The rewrite comes before the read below, so an update run compares the listing with what it
  // has just written. The temporary stream closes at the end of its statement, so the text is on
  // file before it is opened again.
  if (std::getenv("ZEQ_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden) << listed.dump(2) << "\n";
  }
  std::ifstream in(golden);
  ASSERT_TRUE(in) << golden;
  std::stringstream text;
  text << in.rdbuf();
  // Both sides are compared as parsed JSON, so indentation and line breaks in the golden file
  // don't matter.
  EXPECT_EQ(util::Json::parse(text.str()), listed) << "tools/list changed; got:\n" << listed.dump(2);
  // The count is fixed here as well, so adding or removing a tool needs an edit to this test even
  // after the golden file was rewritten.
  EXPECT_EQ(listed.size(), 11u);
}

// Casts, tracks and subtitles each get one filled entry and one default entry, so a single item
// tests the nested schemas with values and without. The negative season number must pass the
// schema too.
domain::MediaItem FullItem(uint64_t id, const std::string& type) {
  domain::MediaItem item;
  item.ID = id;
  item.UserID = "u";
  item.Path = "/Movies/a.mkv";
  item.ParentID = 3;
  item.FileSize = 1 << 20;
  item.ItemType = type;
  item.Title = "标题";
  item.Genres = {"剧情"};
  item.Regions = {"US"};
  item.Adult = true;
  item.VoteAverage = 8.5;
  item.TmdbID = "550";
  item.SeasonNumber = -2;
  item.Casts = {domain::MediaCastInfo{.TmdbID = "287", .Name = "Brad", .Popularity = 1.5, .Order = 1},
                domain::MediaCastInfo{}};
  item.VideoTracks = {domain::NewEmbeddedVideoInfo(0, "1", "h264", "High", 1920, 1080, 5000, 23.976, 8, "SDR"),
                      domain::MediaVideoInfo{}};
  item.AudioTracks = {domain::NewEmbeddedAudioInfo(1, "2", "aac", "en", "Main"), domain::MediaAudioInfo{}};
  item.Subtitles = {domain::NewExternalSubtitleInfo("/Movies/a.zh.srt", "srt", "zh", ""), domain::MediaSubtitleInfo{}};
  return item;
}

// Every output record, written by its own JSON writer, passes the schema
// derived from its description: full, empty, and with the optional parts.
TEST(ToolTableTest, OutputsPassTheirSchemas) {
  auto manager = NewMcpServerManager(nullptr);
  auto series = std::make_shared<domain::MediaItemWithState>();
  // The cast assigns only the MediaItem part; the state, season and preview fields of the derived
  // type stay at their defaults until set below.
  static_cast<domain::MediaItem&>(*series) = FullItem(1, "Series");
  series->State = {.ProgressSeconds = 5, .LastWatchedAt = "2026-01-01T00:00:00Z", .IsFavorite = true};
  series->SeasonItems = {domain::MediaSeasonSummary{.ID = 2, .SeasonNumber = 1, .LocalEpisodeCount = 3}};
  auto folder = std::make_shared<domain::MediaItemWithState>();
  static_cast<domain::MediaItem&>(*folder) = FullItem(4, "Directory");
  folder->PreviewItems = {series, nullptr, std::make_shared<domain::MediaItemWithState>()};
  // Four entries with one null map to three outputs: folder at 0, series at 1 and the default item
  // at 2. The folder's three previews likewise shrink to two, with the series first.
  media::query::ItemsWithState items = {folder, nullptr, series, std::make_shared<domain::MediaItemWithState>()};
  std::vector<business::MediaItemOutput> mapped = business::mapMediaItemOutputs(items);
  ASSERT_EQ(mapped.size(), 3u) << "null entries are skipped";
  ASSERT_EQ(mapped[0].PreviewItems.size(), 2u);

  medialib::domain::MediaLibrary library{.ID = 1, .Name = "电影", .Path = "/Movies", .Status = "Idle"};
  medialib::domain::MediaLibrary bare;
  bare.LastChangeTime = util::SysTime{};
  domain::MediaListFacets facets{.Categories = {{"movie", 2}}, .Years = {{1999, 1}}, .WatchStatus = {{"watched", 1}}};
  domain::MediaCoverItem cover{.ID = 1, .ItemType = "Movie", .Title = "t"};

  struct Case {
    std::string tool;
    util::Json data;
  };
  std::vector<Case> cases = {
      {"movie_list_libraries", Encode(std::vector{library, bare})},
      {"movie_list_libraries", util::Json::array()},
      {"movie_get_library_items", Encode(business::LibraryItemsOutput{7, mapped})},
      {"movie_list_media", Encode(business::MediaListOutput{{mapped}, {0, 50}, 9, {}})},
      {"movie_search_media",
       Encode(business::SearchMediaOutput{
           {mapped}, "k", {mapped, {}, mapped, {{domain::MediaCastInfo{.Name = "Brad"}, 2}, {{}, 0}}, {}}})},
      {"movie_get_media_detail", Encode(mapped[0])},
      {"movie_get_media_by_path", Encode(business::MediaItemOutput{})},
      {"movie_get_media_facets", Encode(media::api::MediaFacetsResponse{facets, {}})},
      {"movie_get_media_facets", Encode(media::api::MediaFacetsResponse{})},
      {"movie_list_genre_overviews", Encode(media::api::MediaGenreOverviewResponse{{{"剧情", 3, cover}, {}}})},
      {"movie_list_year_overviews", Encode(media::api::MediaYearOverviewResponse{{{1999, 3, cover}, {}}})},
      {"movie_manual_scrape_movie", Encode(FullItem(9, "Movie"))},
      {"movie_manual_scrape_movie", Encode(domain::MediaItem{})},
      {"movie_manual_scrape_tv_season", Encode(std::vector{FullItem(9, "Episode"), domain::MediaItem{}})},
  };
  for (const Case& c : cases) {
    const Tool* tool = manager->S->Tools().Find(c.tool);
    ASSERT_NE(tool, nullptr) << c.tool;
    // The output schema describes the whole envelope, so the payload is wrapped with a ref_id
    // before it is validated.
    util::Json envelope = {{"ref_id", "ref_abcdefgh"}, {"data", c.data}};
    auto valid = ValidateAgainstSchema(tool->output_schema, envelope);
    EXPECT_TRUE(valid) << c.tool << ": " << (valid ? "" : valid.error().message()) << "\n" << c.data.dump();
  }
  // A preview item carries no preview items of its own.
  util::Json folder_json = Encode(mapped[0]);
  EXPECT_FALSE(folder_json["previewItems"][0].contains("previewItems"));
  // This preview is the series, which has one season summary, so the key must be written.
  EXPECT_TRUE(folder_json["previewItems"][0].contains("seasonItems"));
  // The default item has no seasons, and the key is left out instead of holding an empty array.
  EXPECT_FALSE(Encode(mapped[2]).contains("seasonItems"));
}

}  // namespace tool_table_test_cc
}  // namespace
}  // namespace mcpserver

/*
 * Checks that values stored on a util::Context reach a scrapeRequest and survive the copies made
 * of it. A request built from a context reads the parse path and video count back from it, with a
 * fallback or a zero where none is set. File path and fetch options belong to the request and
 * outlast a change of context, while inherited values last only if the new context derives from
 * the old one.
 */
#include "mediameta/scraper/scrape_request.h"

#include <gtest/gtest.h>

#include "mediameta/metacontext/directory_video.h"
#include "mediameta/metacontext/parse_path.h"

namespace mediameta::scraper {
namespace {
namespace scrape_request_test_cc {

using metacontext::DirectoryVideoContext;

TEST(MetaContextTest, ParsePath) {
  util::Context bg = util::Context::Background();
  EXPECT_FALSE(metacontext::ParsePathFromContext(bg).has_value());
  // A path made only of blanks reads as no path at all, so a reader that gets a value never gets a
  // blank one.
  util::Context blank = metacontext::WithParsePath(bg, " \t ");
  EXPECT_FALSE(metacontext::ParsePathFromContext(blank).has_value());
  util::Context set = metacontext::WithParsePath(bg, "  Shows/A/e01.mkv \n");
  EXPECT_EQ(metacontext::ParsePathFromContext(set), "Shows/A/e01.mkv");
  EXPECT_EQ(metacontext::ParsePathFromContext(metacontext::WithParsePath(set, "B/e02.mkv")), "B/e02.mkv");
}

TEST(MetaContextTest, DirectoryVideoCountZeroReadsAsAbsent) {
  util::Context bg = util::Context::Background();
  EXPECT_FALSE(metacontext::DirectoryVideoContextFromContext(bg).has_value());
  util::Context zero = metacontext::WithDirectoryVideoContext(bg, {.TotalVideoCount = 0});
  EXPECT_FALSE(metacontext::DirectoryVideoContextFromContext(zero).has_value());
  util::Context some = metacontext::WithDirectoryVideoContext(bg, {.TotalVideoCount = 15});
  EXPECT_EQ(metacontext::DirectoryVideoContextFromContext(some)->TotalVideoCount, 15);
  // The request turns an absent count into 0 instead of an optional, so its callers see 0 for
  // "unknown".
  EXPECT_EQ(newScrapeRequest(zero, {}).DirectoryVideoContextValue().TotalVideoCount, 0);
  EXPECT_EQ(newScrapeRequest(some, {}).DirectoryVideoContextValue().TotalVideoCount, 15);
}

TEST(ScrapeRequestTest, WithContextKeepsPathOptionsAndInheritedValues) {
  int calls = 0;
  tmdb::FetchOptions options{[&](tmdb::metadataFetchOptions&) { ++calls; }};
  util::Context ctx = metacontext::WithParsePath(util::Context::Background(), "A/b.mkv");
  scrapeRequest request = newScrapeRequest(ctx, options).WithFilePath("/home/u/A/b.mkv");
  EXPECT_EQ(request.ParsePathValue("fallback"), "A/b.mkv");

  auto [deadline, cancel] = util::WithTimeout(request.Context(), std::chrono::seconds(5));
  scrapeRequest derived = request.WithContext(deadline);
  EXPECT_EQ(derived.FilePath(), "/home/u/A/b.mkv");
  EXPECT_EQ(derived.ParsePathValue("fallback"), "A/b.mkv");
  EXPECT_EQ(derived.TMDBOptions().size(), 1u);
  // Nothing is carried over from the replaced context, so the path is gone and the fallback comes
  // back.
  EXPECT_EQ(request.WithContext(util::Context::Background()).ParsePathValue("fallback"), "fallback");
  cancel();

  tmdb::FetchOptions with_credits = request.TMDBOptionsWithCredits();
  ASSERT_EQ(with_credits.size(), 2u);
  tmdb::fetchRequest resolved = tmdb::newFetchRequest(util::Context::Background(), with_credits);
  EXPECT_TRUE(resolved.WithCredits());
  // The caller's option runs once, when the fetch request is resolved, and not while requests are
  // copied.
  EXPECT_EQ(calls, 1);
}

}  // namespace scrape_request_test_cc
}  // namespace
}  // namespace mediameta::scraper

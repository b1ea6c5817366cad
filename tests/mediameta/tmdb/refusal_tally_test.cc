/*
 * Replays short runs of refused and answered requests on a fresh RefusalTally and checks when
 * RefusedAlike() yields an error. A verdict needs two different requests of one kind, refused in
 * the same shape, with no success of that kind between or after them. The two search paths count
 * together as one kind, the film and season paths as another, and /configuration as neither.
 */
#include "mediameta/tmdb/refusal_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediameta/tmdb/service_fault.h"

namespace mediameta::tmdb {
namespace {
namespace refusal_tally_test_cc {

// The shape is free text: it decides which refusals are alike, and it ends the expected error
// after "answered ".
constexpr char kPage[] = "403 with a page that is not JSON";
constexpr char kJSON404[] = "404 with TMDB's error status_code 34";

TEST(RefusalTally, RequestsOfAKindRefusedAlikeAreTMDBsFault) {
  struct Event {
    const char* path;
    const char* request;  // none: the request succeeded
    const char* shape = kPage;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    const char* refused;  // the error's text; none when no kind is refused alike
  } cases[] = {
      {"one title refused", {{"/search/movie", "Fight Club"}}, nullptr},
      {"one title refused again and again",
       {{"/search/movie", "Fight Club"}, {"/search/movie", "Fight Club"}, {"/search/movie", "Fight Club"}},
       nullptr},
      {"two titles refused alike",
       {{"/search/movie", "Fight Club"}, {"/search/tv", "Game of Thrones"}},
       "TMDB or the way to it refuses every search: answered 403 with a page that is not JSON"},
      {"two titles refused in two shapes",
       {{"/search/movie", "Fight Club"}, {"/search/movie", "Heat", kJSON404}},
       nullptr},
      {"a search between the refusals",
       {{"/search/movie", "Fight Club"}, {"/search/movie", nullptr}, {"/search/movie", "Heat"}},
       nullptr},
      {"a search after the refusals",
       {{"/search/movie", "Fight Club"}, {"/search/movie", "Heat"}, {"/search/tv", nullptr}},
       nullptr},
      {"a detail does not clear the searches",
       {{"/search/movie", "Fight Club", kJSON404}, {"/movie/550", nullptr}, {"/search/movie", "Heat", kJSON404}},
       "TMDB or the way to it refuses every search: answered 404 with TMDB's error status_code 34"},
      {"a search and a detail refused alike", {{"/search/movie", "Fight Club"}, {"/movie/550", ""}}, nullptr},
      {"two details refused alike",
       {{"/movie/550", ""}, {"/tv/1399/season/1", ""}},
       "TMDB or the way to it refuses every detail request: answered 403 with a page that is not JSON"},
      {"the check of TMDB as a whole counts for no kind",
       {{"/configuration", ""}, {"/search/movie", "Heat"}, {"/configuration", nullptr}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefusalTally tally;
    for (const Event& e : c.events) {
      if (e.request == nullptr) {
        tally.Succeeded(e.path);
      } else {
        // Path and request together name what was asked. "/search/movie?Fight Club" three times is
        // one request, so it gives no verdict; the details cases pass an empty request and differ
        // by path alone.
        tally.Refused(e.path, std::string(e.path) + "?" + e.request, e.shape);
      }
    }
    std::optional<util::Error> refused = tally.RefusedAlike();
    // A mismatch ends the test here, so the checks below read an error only when there is one.
    ASSERT_EQ(refused.has_value(), c.refused != nullptr);
    if (!refused) continue;
    EXPECT_EQ(refused->message(), c.refused);
    EXPECT_TRUE(IsServiceFault(*refused));
    EXPECT_FALSE(IsAnswerFault(*refused));
    // Context wrapped around the error must not reach this text: the outer "video metadata fetch
    // failed" is dropped.
    EXPECT_EQ(ServiceFaultText(util::Error::Wrap("video metadata fetch failed", *refused)), c.refused);
  }
}

}  // namespace refusal_tally_test_cc
}  // namespace
}  // namespace mediameta::tmdb

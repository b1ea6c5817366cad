// Fuzzes the decoding of TMDB answers and their mapping into the metadata
// model. The first byte picks the kind of answer, the rest is its body.
#include <string_view>

#include "fuzz/check.h"
#include "mediameta/tmdb/mapping.h"
#include "mediameta/tmdb/webapi/client.h"

namespace tmdb = mediameta::tmdb;
namespace webapi = mediameta::tmdb::webapi;

namespace {

// T has to be named by the caller, since no argument reveals it, while Fn is deduced. A body that
// does not decode is dropped. The map function runs before this returns, so the lambdas may
// capture locals by reference.
template <typename T, typename Fn>
void DecodeAndMap(std::string_view body, Fn map) {
  util::Result<T> answer = webapi::DecodeAnswer<T>(body);
  if (answer) map(*answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The byte that picks the answer must exist before data[0] is read and size - 1 is taken.
  if (size == 0) return 0;
  std::string_view body = fuzz::AsText(data + 1, size - 1);
  // The season and episode mappers also take the details of their series; a default one is enough
  // here, as the input supplies only the season or episode.
  const webapi::TVDetails series;
  // The remainder is between 0 and 7, so the eight cases cover every byte: 13 gives 5, the season
  // credits.
  switch (data[0] % 8) {
    case 0:
      DecodeAndMap<webapi::MovieDetails>(body, [](const auto& a) { (void)tmdb::mapMovieMetadata(a, "US"); });
      break;
    case 1:
      DecodeAndMap<webapi::TVDetails>(body, [](const auto& a) { (void)tmdb::mapTVMetadata(a, "CN"); });
      break;
    case 2:
      DecodeAndMap<webapi::TVSeasonDetails>(body,
                                            [&](const auto& a) { (void)tmdb::mapTVSeasonMetadata(series, a, "US"); });
      break;
    case 3:
      DecodeAndMap<webapi::TVEpisodeDetails>(body,
                                             [&](const auto& a) { (void)tmdb::mapTVEpisodeMetadata(series, a, "US"); });
      break;
    case 4:
      // Films and series share this answer type, so one decoded body goes through both mappers.
      DecodeAndMap<webapi::Credits>(body, [](const auto& a) {
        (void)tmdb::mapMovieCredits(a);
        (void)tmdb::mapTVCredits(a);
      });
      break;
    case 5:
      DecodeAndMap<webapi::TVSeasonCredits>(body, [](const auto& a) { (void)tmdb::mapTVSeasonCredits(a); });
      break;
    case 6:
      DecodeAndMap<webapi::TVEpisodeCredits>(body, [](const auto& a) { (void)tmdb::mapTVEpisodeCredits(a); });
      break;
    case 7:
      DecodeAndMap<webapi::PersonDetails>(body, [](const auto& a) { (void)tmdb::mapPersonDetail(a); });
      break;
  }
  return 0;
}

/*
 * Builds film number n of a page, complete with its state, from nothing but n and fixed values.
 * The same n therefore gives the same film in every run, and benchmarks that include this header
 * measure the same data. A page is made by calling Film for 0 up to kPage - 1; the calls share no
 * state, so their order doesn't matter.
 */
#pragma once

// The films of a list page shaped like a large library's: an overview of
// about 400 characters, ten cast members with Han names, a video track and
// a watch state.

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>

#include "media/domain/media_item_with_state.h"
#include "media/domain/media_user_state.h"

namespace bench {

inline constexpr int kPage = 50;

inline std::shared_ptr<media::domain::MediaItemWithState> Film(int n) {
  media::domain::MediaItem item;
  item.ID = 90'000 + n;
  item.CreatedAt = std::chrono::system_clock::time_point(std::chrono::microseconds(1'765'000'000'123'456 + n));
  item.UpdatedAt = item.CreatedAt + std::chrono::hours(24);
  item.UserID = "bench";
  item.Path = fmt::format("/media/movies/Film {0} (2010)/Film {0}.mkv", n);
  item.FileSize = 100'000'000 + n;
  item.ItemType = "Movie";
  // Pads the number to 32 hex digits, so titles differ but have equal length; film 1 ends in
  // "1eef", which is 7919.
  item.Title = fmt::format("Film {:032x}", n * 7919);
  item.OriginalTitle = "Original " + item.Title;
  item.Overview = "A story told in many parts.";
  // Eleven pieces of 33 characters, with the 27 before and the 7 after them, make 397 characters.
  for (int i = 0; i < 11; ++i) item.Overview += fmt::format(" {:032x}", n * 104729 + i);
  item.Overview += " 故事的结局。";
  item.Genres = {"Western", "Drama"};
  item.Regions = {"US"};
  item.Language = "en";
  item.ProductionYear = 2010;
  item.DurationSeconds = 1320 + n;
  item.VoteAverage = n % 10 + 0.5;
  item.TmdbID = fmt::format("m{}", n);
  item.ReleaseDate = "2010-01-01";
  item.Poster = fmt::format("https://image.tmdb.org/t/p/original/m{}.jpg", n);
  item.Backdrop = fmt::format("https://image.tmdb.org/t/p/original/m{}-b.jpg", n);
  const char* names[] = {"董秀伟霞", "袁国芳兰", "潘龙娜国", "于娜静广", "蒋秀丽生"};
  for (int i = 0; i < 10; ++i) {
    media::domain::MediaCastInfo c;
    // Film 2 has cast ids 2000 to 2009, so films never share a member's id, although the five
    // names repeat.
    c.TmdbID = std::to_string(n * 1000 + i);
    c.CreditID = fmt::format("{:032x}", n * 31 + i);
    c.Name = names[i % 5];
    c.OriginalName = fmt::format("Person {}", n * 1000 + i);
    c.Gender = i % 3;
    c.KnownForDepartment = "Acting";
    c.ProfileURL = fmt::format("https://image.tmdb.org/t/p/original/{:032x}.jpg", n * 17 + i);
    c.Popularity = 71.4 + i / 10.0;
    c.Character = fmt::format("Role {:012x}", n * 13 + i);
    c.Order = i;
    item.Casts.push_back(std::move(c));
  }
  media::domain::MediaVideoInfo v;
  v.ID = "embedded:0";
  v.Source = "embedded";
  v.Format = "h264";
  v.Width = 1920, v.Height = 1080, v.Bitrate = 8'000'000, v.FrameRate = 23.976, v.ColorDepth = 8;
  v.DynamicRange = "SDR";
  item.VideoTracks.push_back(std::move(v));
  media::domain::MediaUserState state;
  state.ID = n;
  state.ProgressSeconds = 600;
  state.LastWatchedAt = item.UpdatedAt;
  // The item is moved out here, so everything read from it, such as UpdatedAt for the state, has
  // to be read before.
  return media::domain::NewMediaItemWithState(std::move(item), state);
}

}  // namespace bench

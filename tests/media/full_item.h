/*
 * Builds a media item with known, non-default values, for tests that need to tell whether columns
 * survive being written and read back or differ between two rows. It only fills the struct and
 * inserts nothing, so the key stays unset. The caller passes the owning user's id and a small n,
 * with 0 and 1 giving a contrasting pair.
 */
#pragma once

#include <chrono>
#include <string>

#include "catalogue_fixture.h"
#include "media/domain/media_item.h"

namespace media::testing {

// Every column of a media_items row set but the key, none to its default;
// `n` varies each value so that a second row differs from the first in
// every column.
inline domain::MediaItem FullMediaItem(int n, const std::string& user) {
  domain::MediaItem item;
  // The odd microseconds make a comparison fail if a time is cut to milliseconds or seconds
  // anywhere on the way.
  item.CreatedAt = At(1'600'000'000 + n) + std::chrono::microseconds(123'456);
  item.UpdatedAt = At(1'600'000'100 + n) + std::chrono::microseconds(654'321);
  item.DeletedAt = At(1'600'000'200 + n) + std::chrono::microseconds(7);
  item.UserID = user;
  item.Path = "/Films/Film " + std::to_string(n) + ".mkv";
  item.ParentID = 40 + n;
  // Larger than 32 bits can hold, so a narrowed size column or variable would show.
  item.FileSize = 5'000'000'000 + n;
  // Here, and for the region and language, the choice is only between 0 and everything else: rows
  // made with n of 1 and 2 would share these values.
  item.ItemType = n == 0 ? "Movie" : "Episode";
  item.Title = "Title " + std::to_string(n);
  item.OriginalTitle = "Original " + std::to_string(n);
  item.Overview = "Overview " + std::to_string(n);
  item.Genres = {"Drama", "Genre " + std::to_string(n)};
  item.Regions = {"US", n == 0 ? "CN" : "JP"};
  item.Adult = true;
  item.Language = n == 0 ? "en" : "ja";
  item.ContentRating = "PG-" + std::to_string(13 + n);
  item.ProductionYear = 1999 + n;
  item.DurationSeconds = 5400 + n;
  item.VoteAverage = 7.25 + n;
  item.TmdbID = std::to_string(100 + n);
  // The digit is appended after a fixed zero, so n must stay within 0 to 8 to give a real date: 0
  // gives 1999-03-01 and 8 gives 1999-03-09.
  item.ReleaseDate = "1999-03-0" + std::to_string(1 + n);
  item.ParentTmdbID = std::to_string(200 + n);
  item.TopTmdbID = std::to_string(300 + n);
  item.AirDate = "2001-02-0" + std::to_string(1 + n);
  item.SeasonNumber = 2 + n;
  item.EpisodeNumber = 5 + n;
  item.SeasonEpisodeCount = 12 + n;
  item.Poster = "https://image.example/p" + std::to_string(n) + ".jpg";
  item.Backdrop = "https://image.example/b" + std::to_string(n) + ".jpg";
  item.Casts = {{.TmdbID = std::to_string(7 + n), .Name = "Name", .Popularity = 1.5 + n, .Order = 3 + n}};
  item.VideoTracks = {{.ID = "embedded:0",
                       .TrackID = "1",
                       .Source = "embedded",
                       .Format = "h264",
                       .Profile = "High",
                       .Width = 1920 + n,
                       .Height = 1080,
                       .Bitrate = 8'000'000,
                       .FrameRate = 23.976,
                       .ColorDepth = 10,
                       .DynamicRange = "HDR10"}};
  item.AudioTracks = {{.ID = "embedded:1",
                       .TrackID = "2",
                       .Source = "embedded",
                       .Format = "aac",
                       .Language = "en",
                       .Title = "Stereo " + std::to_string(n)}};
  item.Subtitles = {{.ID = "external:/Films/Film.srt",
                     .TrackID = "3",
                     .Source = "external",
                     .Path = "/Films/Film.srt",
                     .Format = "srt",
                     .Language = "zh",
                     .Title = "Chinese " + std::to_string(n)}};
  item.FileModTime = At(1'500'000'000 + n) + std::chrono::microseconds(999'999);
  item.FileDevice = 2049 + n;
  item.FileInode = 131'072 + n;
  item.ManualMatch = true;
  item.GoneAt = At(1'600'000'300 + n);
  return item;
}

}  // namespace media::testing

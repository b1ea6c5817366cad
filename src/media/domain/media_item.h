#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/domain/cast_info.h"
#include "media/domain/media_item_type.h"
#include "media/domain/tracks.h"
#include "mediameta/model/tmdb_facts.h"
#include "util/json.h"
#include "util/json_record.h"
#include "util/timefmt.h"

namespace media::domain {

// One row of media_items: a film file, a series, a season, an episode file,
// a folder item or a plain video of one user. Series, seasons and episodes
// are linked by TMDB ids; folder items and plain videos by ParentID. The
// facts it takes from TMDB (TMDBFacts) are fields of the model records too.
struct MediaItem : mediameta::model::TMDBFacts {
  uint64_t ID = 0;
  util::SysTime CreatedAt{};
  util::SysTime UpdatedAt{};
  std::optional<util::SysTime> DeletedAt;  // set while the row is in the trash
  std::string UserID;
  std::string Path;
  uint64_t ParentID = 0;
  int64_t FileSize = 0;
  MediaItemType ItemType;
  std::string Title;
  std::string OriginalTitle;
  bool Adult = false;
  std::string Language;
  std::string ContentRating;
  int64_t ProductionYear = 0;
  int64_t DurationSeconds = 0;
  double VoteAverage = 0;
  std::string TmdbID;
  std::string ReleaseDate;
  std::string ParentTmdbID;
  std::string TopTmdbID;
  std::string AirDate;
  int64_t SeasonNumber = 0;
  int64_t EpisodeNumber = 0;
  int64_t SeasonEpisodeCount = 0;
  std::string Poster;
  std::string Backdrop;
  std::vector<MediaCastInfo> Casts;
  std::vector<MediaVideoInfo> VideoTracks;
  std::vector<MediaAudioInfo> AudioTracks;
  std::vector<MediaSubtitleInfo> Subtitles;
  // Modification time of the file when its size, duration, tracks and
  // subtitles were read, to the microsecond; none for rows without a file
  // and for rows stored before it was recorded. Not serialised.
  std::optional<util::SysTime> FileModTime;
  // Device and inode of the file when its facts were read; 0 when unknown.
  // A scan follows a moved file by them. Not serialised.
  int64_t FileDevice = 0;
  int64_t FileInode = 0;
  // The match was chosen by hand, so the file's name does not decide it.
  // Not serialised.
  bool ManualMatch = false;
  // Set while a scan holds the row because its file was found gone: the row
  // is then shown nowhere. Written by the scan's own statements only; not
  // serialised.
  std::optional<util::SysTime> GoneAt;

  // The release date, or the air date when there is none.
  const std::string& ReleaseSortDate() const { return ReleaseDate.empty() ? AirDate : ReleaseDate; }
};

// A file's modification time as a row records it: to the microsecond,
// rounded down, so that a walked time compares exactly with the stored one.
inline util::SysTime RecordedFileTime(util::SysTime t) { return std::chrono::floor<std::chrono::microseconds>(t); }

// The JSON keys of a catalogue item, every column but the deletion time, in
// answer order; records built on an item embed it and add keys of their own.
util::Record<MediaItem> DescribeRecord(util::TypeTag<MediaItem>);

}  // namespace media::domain

#pragma once

#include <vector>

#include "media/domain/cast_info.h"
#include "media/domain/media_item.h"
#include "mediameta/model/credits.h"
#include "mediameta/model/movie_info.h"
#include "mediameta/model/tv_info.h"
#include "mediameta/model/video_info.h"

namespace media::command {

// Copies TMDB film, series, season and episode records and the file-name
// fallback of a plain video into a catalogue item. A field is overwritten
// only by a non-empty text or list or a positive number unless noted.

// Cast members with a TMDB id, in order; crew is never used.
std::vector<domain::MediaCastInfo> mapCastSources(const std::vector<mediameta::model::CastInfo>& cast);
// Adult is always copied; the probe's duration wins over the runtime.
void mergeMovieMetadata(domain::MediaItem& item, const mediameta::model::MovieInfo& movie);
// Sets the item type from the level and links the item to its season and
// series by TMDB id.
void mergeTVMetadata(domain::MediaItem& item, const mediameta::model::TVInfo& tv);
void mergeVideoFallbackMetadata(domain::MediaItem& item, const mediameta::model::VideoInfo& video);

}  // namespace media::command

#pragma once

#include "db/row_table.h"
#include "media/domain/media_item.h"

namespace media::store {

// The columns of a catalogue row that each long task fills from what it
// fetched, so that it writes them alone over the row as it is then
// (Store::UpdateMediaColumns) and leaves the rest, a user's change among it,
// as it finds it.

// What TMDB says of the item in the user's language: titles, overview,
// genres, regions, rating, dates, year, vote, artwork, cast and an episode's
// season size. A language refresh writes these.
const db::RowTable<domain::MediaItem>& TMDBTextColumns();
// Those and the match itself: the type, the TMDB ids, the place in a show,
// the folder item and the mark of a match by hand. A manual match writes
// these.
const db::RowTable<domain::MediaItem>& MatchColumns();
// Those and what a new probe of the file reads: its duration, tracks and
// subtitles. A rescrape writes these.
const db::RowTable<domain::MediaItem>& RescrapeColumns();

}  // namespace media::store

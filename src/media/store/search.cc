/*
 * Searches a user's live items by title, path and cast, and finds the works of a person. A keyword
 * becomes one escaped ILIKE pattern; SearchMediaByCategory runs it against titles and paths, and
 * SearchCasts against the entries of the JSON cast lists, of which it keeps one per person.
 * SearchMedia flattens the item groups of that answer into one list. The work count of a person
 * and the list of a person's works are built on the same table expressions, so a change to what
 * counts as a work reaches both.
 */
#include "media/store/search.h"

#include <fmt/format.h>

#include <map>
#include <unordered_set>

#include "media/domain/media_item_type.h"
#include "media/store/item_row.h"
#include "media/store/store.h"
#include "util/text.h"

namespace media::store {

using domain::MediaCastInfo;
using domain::MediaItem;

namespace {
namespace search_cc {

namespace d = domain;

// ScanCast reads these columns by position, so both must change together. NULLIF turns an empty
// text into NULL before the cast, because ''::int is an error, and COALESCE then makes it 0. The
// aliases popularity and cast_order are also used by the outer ORDER BY in SearchCasts.
constexpr std::string_view kCastColumns =
    "cast_item.value->>'tmdbId' AS tmdb_id, cast_item.value->>'creditId' AS credit_id, "
    "cast_item.value->>'name' AS name, cast_item.value->>'originalName' AS original_name, "
    "COALESCE(NULLIF(cast_item.value->>'gender', '')::int, 0) AS gender, "
    "cast_item.value->>'knownForDepartment' AS known_for_department, "
    "cast_item.value->>'profileUrl' AS profile_url, "
    "COALESCE(NULLIF(cast_item.value->>'popularity', '')::double precision, 0) AS popularity, "
    "cast_item.value->>'character' AS character, "
    "COALESCE(NULLIF(cast_item.value->>'order', '')::int, 0) AS cast_order";

// Gives one row for each cast entry, so an item with three people appears three times and one with
// an empty or NULL list not at all.
constexpr std::string_view kCastJoin =
    " JOIN LATERAL jsonb_array_elements(media_items.casts::jsonb) AS cast_item(value) ON TRUE";

// The ->> operator gives NULL for a missing key or a JSON null, and reading NULL as a string would
// throw, so both become "".
std::string Text(const pqxx::field& f) { return f.is_null() ? "" : f.as<std::string>(); }

// The three numbers are read without a null check because kCastColumns never yields NULL for them.
MediaCastInfo ScanCast(const pqxx::row& row) {
  return MediaCastInfo{
      .TmdbID = Text(row[0]),
      .CreditID = Text(row[1]),
      .Name = Text(row[2]),
      .OriginalName = Text(row[3]),
      .Gender = row[4].as<int64_t>(),
      .KnownForDepartment = Text(row[5]),
      .ProfileURL = Text(row[6]),
      .Popularity = row[7].as<double>(),
      .Character = Text(row[8]),
      .Order = row[9].as<int64_t>(),
  };
}

// The keyword is escaped before the outer wildcards are added, so that only those act as
// wildcards: " 50% " becomes "%50\%%". A blank keyword becomes "%%", which matches every text that
// is not NULL.
std::string Pattern(std::string_view keyword) { return "%" + EscapeLike(util::TrimSpace(keyword)) + "%"; }

// The common table expressions cast_sources and work_ids: the works (films
// and seasons) of the people with the TMDB ids in `ids` (a text[]
// placeholder). A person in an episode's cast counts its season; in a
// series' cast, all its seasons. Items are found per person through the
// casts index, so the cast lists of other items are never read.
std::string CastWorkIDsCTE(SqlArgs& args, const std::string& user, const std::string& ids) {
  // One row for each pair of person and item: an item with two of the wanted people appears twice,
  // so that each person is counted for it. The containment test compares the id as a JSON string,
  // since the ids arrive as text.
  std::string cast_sources = fmt::format(
      "cast_sources AS (SELECT people.cast_tmdb_id, media_items.id, media_items.user_id, media_items.item_type, "
      "media_items.tmdb_id AS media_tmdb_id, media_items.parent_tmdb_id FROM unnest({}) AS people(cast_tmdb_id) "
      "JOIN media_items ON media_items.casts @> jsonb_build_array(jsonb_build_object('tmdbId', people.cast_tmdb_id)) "
      "WHERE media_items.user_id = {} AND {})",
      ids, user, LiveCondition());
  std::string movie = args.Arg(d::kMediaItemTypeMovie);
  std::string season = args.Arg(d::kMediaItemTypeSeason);
  std::string episode_season = args.Arg(d::kMediaItemTypeSeason);
  std::string episode = args.Arg(d::kMediaItemTypeEpisode);
  std::string series_season = args.Arg(d::kMediaItemTypeSeason);
  std::string series = args.Arg(d::kMediaItemTypeSeries);
  // The four branches are films, seasons, the seasons of episodes and the seasons of series. For
  // an episode whose parent_tmdb_id is "77" the work is the live season row with tmdb_id "77".
  // UNION drops duplicates, so ten episodes of that season still give one work. The tests against
  // '' keep rows without an id from joining seasons that have none either. The arguments below
  // must stay in the order of the braces.
  std::string work_ids = fmt::format(
      "work_ids AS ("
      "SELECT cast_tmdb_id, id AS work_id FROM cast_sources WHERE item_type = {} "
      "UNION SELECT cast_tmdb_id, id AS work_id FROM cast_sources WHERE item_type = {} "
      "UNION SELECT cs.cast_tmdb_id, seasons.id AS work_id FROM cast_sources cs JOIN media_items seasons "
      "ON seasons.user_id = cs.user_id AND {} AND seasons.item_type = {} "
      "AND seasons.tmdb_id = cs.parent_tmdb_id WHERE cs.item_type = {} AND cs.parent_tmdb_id <> '' "
      "UNION SELECT cs.cast_tmdb_id, seasons.id AS work_id FROM cast_sources cs JOIN media_items seasons "
      "ON seasons.user_id = cs.user_id AND {} AND seasons.item_type = {} "
      "AND seasons.top_tmdb_id = cs.media_tmdb_id WHERE cs.item_type = {} AND cs.media_tmdb_id <> '')",
      movie, season, LiveCondition("seasons"), episode_season, episode, LiveCondition("seasons"), series_season,
      series);
  // This is only the head of a statement: the caller appends a SELECT and binds its further values
  // to the same SqlArgs, so the numbering goes on.
  return "WITH " + cast_sources + ", " + work_ids;
}

}  // namespace search_cc
}  // namespace

std::string EscapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Backslash is the default escape character of LIKE in PostgreSQL. It is escaped as well,
    // since a keyword ending in one would otherwise turn the closing "%" of the pattern into a
    // literal. Comparing bytes is enough for UTF-8, whose multi-byte characters contain no ASCII
    // bytes.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// The pattern is used as given, so the caller must already have escaped the keyword and added the
// wildcards.
util::Result<std::vector<MediaItem>> Store::SearchMediaByTitleAndTypes(const std::string& user_id,
                                                                       const std::string& pattern,
                                                                       const std::vector<std::string>& types) {
  SqlArgs args;
  args.Where("media_items.user_id = " + args.Arg(user_id));
  args.Where(LiveCondition());
  args.Where("media_items.item_type = " + args.TextList(types));
  std::string p = args.Arg(pattern);
  // One placeholder serves both columns, and the parentheses that Where adds keep the OR from
  // escaping the user and live conditions.
  args.Where(fmt::format("media_items.title ILIKE {0} OR media_items.original_title ILIKE {0}", p));
  // The id breaks ties between equal titles, so the cut at the limit falls at the same place each
  // time.
  return SelectItems(args,
                     fmt::format("ORDER BY media_items.title ASC, media_items.id DESC LIMIT {}", kSearchGroupLimit),
                     Plan::kForValues);
}

// The statements run one after another and the first error ends the search, so a caller never gets
// a partly filled answer. Outside a transaction each one sees the data as it is at its own start.
util::Result<MediaSearchResult> Store::SearchMediaByCategory(const std::string& user_id, const std::string& keyword) {
  std::string pattern = search_cc::Pattern(keyword);
  MediaSearchResult result;
  struct Group {
    // Points into the result above, which must stay where it is until the loop has filled the
    // groups.
    std::vector<MediaItem>* out;
    std::string_view type;
  } groups[] = {{&result.Movies, search_cc::d::kMediaItemTypeMovie},
                {&result.TV, search_cc::d::kMediaItemTypeSeries},
                {&result.Others, search_cc::d::kMediaItemTypeVideo}};
  // One query per type gives each group a limit of its own; in a shared query, 500 matching films
  // could leave no room for series.
  for (const auto& g : groups) {
    auto items = SearchMediaByTitleAndTypes(user_id, pattern, {std::string(g.type)});
    if (!items) return util::Fail(items.error());
    *g.out = std::move(*items);
  }
  auto casts = SearchCasts(user_id, keyword);
  if (!casts) return util::Fail(casts.error());
  result.Casts = std::move(*casts);

  SqlArgs args;
  args.Where("media_items.user_id = " + args.Arg(user_id));
  args.Where(LiveCondition());
  args.Where("media_items.item_type = " + args.TextList(FileBackedMediaItemTypes()));
  // The pattern may match a folder name as well as a file name, so this group can repeat items
  // already found by title.
  args.Where("media_items.path ILIKE " + args.Arg(pattern));
  auto files =
      SelectItems(args, fmt::format("ORDER BY media_items.path ASC, media_items.id DESC LIMIT {}", kSearchGroupLimit),
                  Plan::kForValues);
  if (!files) return util::Fail(files.error());
  result.Files = std::move(*files);
  return result;
}

// The people of the grouped answer are left out, but their search still runs, and its failure
// fails this call too.
util::Result<std::vector<MediaItem>> Store::SearchMedia(const std::string& user_id, const std::string& keyword) {
  auto grouped = SearchMediaByCategory(user_id, keyword);
  if (!grouped) return util::Fail(grouped.error());
  std::vector<MediaItem> items;
  std::unordered_set<uint64_t> seen;
  for (auto* group : {&grouped->Movies, &grouped->TV, &grouped->Others, &grouped->Files}) {
    for (auto& item : *group) {
      // The first group that holds an item decides its place: a film found by both title and path
      // stays among the films. The id is stored before the item is moved away.
      if (seen.insert(item.ID).second) items.push_back(std::move(item));
    }
  }
  return items;
}

// A person is one TMDB id, or one name pair when the entry has no id; each
// person's most popular entry stands for them.
util::Result<std::vector<MediaSearchCast>> Store::SearchCasts(const std::string& user_id, const std::string& keyword) {
  SqlArgs args;
  args.Where("media_items.user_id = " + args.Arg(user_id));
  args.Where(LiveCondition());
  std::string p = args.Arg(search_cc::Pattern(keyword));
  // Items whose cast names hold the keyword at all, through their trigram
  // index; then the entries that match.
  args.Where("media_cast_names(media_items.casts) ILIKE " + p);
  // An item found for "ann" may also list Bob, whose entry has to be dropped here.
  args.Where(fmt::format("cast_item.value->>'name' ILIKE {0} OR cast_item.value->>'originalName' ILIKE {0}", p));
  // With an id, both CASE parts are NULL, so "Ann Lee" and "Lee Ann" under id 12 share the key
  // (12, NULL, NULL) and count as one person; DISTINCT ON treats NULLs as equal. Without an id,
  // the two names tell people apart.
  constexpr std::string_view kPersonKey =
      "COALESCE(cast_item.value->>'tmdbId', ''), "
      "CASE WHEN COALESCE(cast_item.value->>'tmdbId', '') = '' THEN COALESCE(cast_item.value->>'name', '') END, "
      "CASE WHEN COALESCE(cast_item.value->>'tmdbId', '') = '' THEN COALESCE(cast_item.value->>'originalName', '') "
      "END";
  // Among entries of equal popularity the lower cast order wins.
  constexpr std::string_view kRank =
      "COALESCE(NULLIF(cast_item.value->>'popularity', '')::double precision, 0) DESC, "
      "COALESCE(NULLIF(cast_item.value->>'order', '')::int, 0) ASC";
  // DISTINCT ON keeps the first row of each key and requires the inner ORDER BY to begin with that
  // key, so the ranking can only follow it. The outer query then sorts the people themselves, and
  // the limit counts people, not cast entries.
  auto result = Exec(
      fmt::format("SELECT * FROM (SELECT DISTINCT ON ({0}) {1} FROM media_items{2}{3} ORDER BY {0}, {4}) "
                  "AS people ORDER BY people.popularity DESC, people.cast_order ASC LIMIT {5}",
                  kPersonKey, search_cc::kCastColumns, search_cc::kCastJoin, args.WhereSql(), kRank, kSearchGroupLimit),
      args.params(), Plan::kForValues);
  if (!result) return util::Fail(result.error());
  std::vector<MediaSearchCast> people;
  std::vector<std::string> tmdb_ids;
  for (const auto& row : *result) {
    MediaCastInfo cast = search_cc::ScanCast(row);
    // People without an id stay in the answer with a work count of 0, since works are found by id
    // alone. The id is copied before the entry is moved.
    if (!cast.TmdbID.empty()) tmdb_ids.push_back(cast.TmdbID);
    people.push_back({std::move(cast), 0});
  }
  auto counts = CountMediaWorksByCastTmdbIDs(user_id, tmdb_ids);
  if (!counts) return util::Fail(counts.error());
  for (auto& person : people) {
    if (auto it = counts->find(person.Cast.TmdbID); it != counts->end()) person.WorkCount = it->second;
  }
  return people;
}

// An id without any live work is absent from the map instead of being mapped to 0.
util::Result<std::map<std::string, int64_t>> Store::CountMediaWorksByCastTmdbIDs(
    const std::string& user_id, const std::vector<std::string>& tmdb_ids) {
  std::map<std::string, int64_t> counts;
  if (tmdb_ids.empty()) return counts;
  SqlArgs args;
  std::string user = args.Arg(user_id);
  std::string ids = args.Arg(TextArrayLiteral(tmdb_ids)) + "::text[]";
  std::string sql = search_cc::CastWorkIDsCTE(args, user, ids) +
                    " SELECT cast_tmdb_id AS tmdb_id, COUNT(DISTINCT work_id) AS work_count FROM work_ids GROUP BY "
                    "cast_tmdb_id";
  auto result = Exec(sql, args.params());
  if (!result) return util::Fail(result.error());
  for (const auto& row : *result) counts[row[0].as<std::string>()] = row[1].as<int64_t>();
  return counts;
}

util::Result<std::vector<MediaItem>> Store::ListMediaWorksByCastTmdbID(const std::string& user_id,
                                                                       const std::string& tmdb_id) {
  SqlArgs args;
  std::string user = args.Arg(user_id);
  std::string ids = args.Arg(TextArrayLiteral({tmdb_id})) + "::text[]";
  // Selecting through IN lists a work once, even when the person is reached through both its
  // series and its episodes.
  std::string sql = search_cc::CastWorkIDsCTE(args, user, ids) +
                    fmt::format(
                        " SELECT {} FROM media_items WHERE media_items.user_id = {} AND {} AND media_items.id "
                        "IN (SELECT work_id FROM work_ids) ORDER BY media_items.production_year DESC, "
                        "media_items.title ASC, media_items.season_number ASC, media_items.id DESC",
                        ItemColumns(), args.Arg(user_id), LiveCondition());
  return QueryItems(sql, args.params());
}

util::Result<std::optional<MediaCastInfo>> Store::FindCastByTmdbID(const std::string& user_id,
                                                                   const std::string& tmdb_id) {
  SqlArgs args;
  args.Where("media_items.user_id = " + args.Arg(user_id));
  args.Where(LiveCondition());
  args.Where("cast_item.value->>'tmdbId' = " + args.Arg(tmdb_id));
  // Two entries of the person in one item tie in this order, so either of them may be returned.
  auto result = Exec(fmt::format("SELECT {} FROM media_items{}{} ORDER BY CASE WHEN media_items.item_type IN "
                                 "('Movie', 'Series') THEN 0 ELSE 1 END ASC, media_items.id ASC LIMIT 1",
                                 search_cc::kCastColumns, search_cc::kCastJoin, args.WhereSql()),
                     args.params());
  if (!result) return util::Fail(result.error());
  // Finding nobody is a success without a value, distinct from a database error.
  if (result->empty()) return std::optional<MediaCastInfo>();
  return std::optional<MediaCastInfo>(search_cc::ScanCast((*result)[0]));
}

}  // namespace media::store

// Reads that start from a TMDB id: the item the user played last and the
// page of a cast member.
#include <array>

#include "logging/eventlog.h"
#include "media/domain/logger.h"
#include "media/domain/media_item_type.h"
#include "media/query/querier.h"
#include "mediameta/metacontext/requesting_user.h"
#include "util/text.h"

namespace media::query {
namespace {
namespace tmdb_reads_cc {

// Lays the fetched person over the detail built from the stored cast entry, field by field, so a
// gap in the fetched data does not erase a stored value. A stored name "A" survives a fetched "
// ", while a fetched " B " replaces it with "B".
void MergePersonDetail(domain::MediaPersonDetail& detail, const mediameta::model::PersonInfo& person) {
  auto replace = [](std::string& field, const std::string& value) {
    std::string_view trimmed = util::TrimSpace(value);
    if (!trimmed.empty()) field = std::string(trimmed);
  };
  replace(detail.TmdbID, person.TMDBID);
  replace(detail.Name, person.Name);
  replace(detail.OriginalName, person.OriginalName);
  replace(detail.KnownForDepartment, person.KnownForDepartment);
  replace(detail.ProfileURL, person.ProfileURL);
  replace(detail.Biography, person.Biography);
  replace(detail.Birthday, person.Birthday);
  replace(detail.Deathday, person.Deathday);
  replace(detail.PlaceOfBirth, person.PlaceOfBirth);
  replace(detail.IMDbID, person.IMDbID);
  replace(detail.Homepage, person.Homepage);
  if (!person.AlsoKnownAs.empty()) detail.AlsoKnownAs = person.AlsoKnownAs;
  // Zero counts as not given here, so a stored 2 survives a fetched 0.
  if (person.Gender != 0) detail.Gender = person.Gender;
  if (person.Popularity > 0) detail.Popularity = person.Popularity;
  // A boolean has no value for "not given", so this one is taken as it comes, false included.
  detail.Adult = person.Adult;
}

// Fields the cast entry lacks, such as the biography and the dates, keep their defaults until
// MergePersonDetail fills them.
domain::MediaPersonDetail BuildPersonDetailFromCast(const domain::MediaCastInfo& cast) {
  return domain::MediaPersonDetail{
      .TmdbID = cast.TmdbID,
      .Name = cast.Name,
      .OriginalName = cast.OriginalName,
      .Gender = cast.Gender,
      .KnownForDepartment = cast.KnownForDepartment,
      .ProfileURL = cast.ProfileURL,
      .Popularity = cast.Popularity,
  };
}

}  // namespace tmdb_reads_cc
}  // namespace

// Asks the store for one type after another and stops at the first hit, so the order of the list
// is a priority. TMDB numbers films and series separately, so one id can name both; the series
// then wins over the film.
util::Result<std::optional<domain::MediaItem>> MediaQuerier::FindMediaByTmdbID(const std::string& tmdb_id) const {
  static constexpr std::array kTypes = {domain::kMediaItemTypeSeries,    domain::kMediaItemTypeSeason,
                                        domain::kMediaItemTypeEpisode,   domain::kMediaItemTypeMovie,
                                        domain::kMediaItemTypeDirectory, domain::kMediaItemTypeVideo};
  for (std::string_view type : kTypes) {
    auto found = Store->FindMediaItemByTypeAndTmdbID(UserID, type, tmdb_id, store::RowsSeen::kShown);
    // An error ends the search as a hit does; only a clean miss moves on to the next type.
    if (!found || found->has_value()) return found;
  }
  return std::optional<domain::MediaItem>();
}

util::Result<ItemWithState> MediaQuerier::FindRecentPlayedMediaByTmdbIDWithState(const std::string& tmdb_id) const {
  auto found = FindMediaByTmdbID(tmdb_id);
  if (!found) return util::Fail(found.error());
  if (!found->has_value()) return ItemWithState();
  const domain::MediaItem& item = **found;
  // For a season or a series the answer is an episode: a season's is looked up by its parent id, a
  // series' by its top id, which spans all seasons.
  if (item.ItemType == domain::kMediaItemTypeSeason || item.ItemType == domain::kMediaItemTypeSeries) {
    auto episode = item.ItemType == domain::kMediaItemTypeSeason
                       ? Store->FindMostRecentlyPlayedEpisodeByParentTmdbID(UserID, item.TmdbID)
                       : Store->FindMostRecentlyPlayedEpisodeByTopTmdbID(UserID, item.TmdbID);
    if (!episode) return util::Fail(episode.error());
    // A null item inside a successful result means nothing was played, so callers must test the
    // pointer as well as the result.
    if (!episode->has_value()) return ItemWithState();
    return BuildMediaItemWithState(**episode);
  }
  auto state = Store->FindMediaState(UserID, item.ID);
  if (!state) return util::Fail(state.error());
  // A state row alone does not prove playback; without a last-watched time the item counts as not
  // played.
  if (!state->has_value() || !(*state)->LastWatchedAt.has_value()) return ItemWithState();
  // The state is already at hand, so it is joined directly; BuildMediaItemWithState would read it
  // again.
  return domain::NewMediaItemWithState(item, **state);
}

mediameta::tmdb::FetchOptions MediaQuerier::PersonFetchOptions() const {
  if (!settingsStore_) return {};
  auto [language, error] = settingsStore_->ResolveTMDBLanguage(UserID);
  // A failed lookup is only logged; the language returned beside the error is still passed on, so
  // the person can be fetched.
  if (error) {
    logging::eventlog::Warn(domain::GetLogger(UserID, {"tmdb-language"}), "TMDB语言设置读取失败并使用默认值",
                            {"错误: " + error->message()});
  }
  return {mediameta::tmdb::WithLanguage(language)};
}

util::Result<CastDetailWithState> MediaQuerier::GetCastDetailWithState(const util::Context& ctx,
                                                                       const std::string& tmdb_id) const {
  auto cast = Store->FindCastByTmdbID(UserID, tmdb_id);
  if (!cast) return util::Fail(cast.error());
  // An unknown person is a success with Found false, not an error, and ends here before the
  // provider is asked.
  if (!cast->has_value()) return CastDetailWithState{};
  auto works = Store->ListMediaWorksByCastTmdbID(UserID, tmdb_id);
  if (!works) return util::Fail(works.error());
  auto joined = BuildMediaItemsWithState(std::move(*works));
  if (!joined) return util::Fail(joined.error());
  // The cast entry is copied, not moved, because the person detail is built from the same entry
  // right after.
  CastDetailWithState out{.Found = true,
                          .Cast = **cast,
                          .Person = tmdb_reads_cc::BuildPersonDetailFromCast(**cast),
                          .Works = std::move(*joined)};
  if (meta_) {
    // A TMDB failure leaves the detail built from the stored entry.
    util::Context as_user = mediameta::metacontext::WithRequestingUser(ctx, UserID);
    if (auto person = meta_->GetPersonDetail(as_user, tmdb_id, PersonFetchOptions()))
      tmdb_reads_cc::MergePersonDetail(out.Person, *person);
  }
  return out;
}

}  // namespace media::query

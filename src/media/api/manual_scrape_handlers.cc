// Manual matching: TMDB candidate searches and lists in the user's
// language, a parse preview of chosen files, and the queued matches.
#include <unordered_map>

#include "http/response.h"
#include "logging/eventlog.h"
#include "media/api/handler.h"
#include "media/api/requests.h"
#include "media/api/responses.h"
#include "media/command/candidate_search.h"
#include "media/store/errors.h"
#include "mediameta/tmdb/fetch_option.h"
#include "mediameta/tmdb/tmdb_id.h"
#include "medianame/parser.h"
#include "util/text.h"
#include "util/userpath.h"

namespace media::api {

using logging::eventlog::Field;

namespace {
namespace manual_scrape_handlers_cc {

// The status a request log shows for a client that left before its answer.
constexpr int kStatusClientClosedRequest = 499;

// Nobody reads the answer: the work stops, and the request log says so.
void respondClientGone(http::Context& c, size_t done, size_t total) {
  // The error is attached for the request log alone and done counts finished items: a client that
  // leaves before the fourth of ten gives "after 3 of 10 items".
  c.AttachError(util::Error("client went away after " + std::to_string(done) + " of " + std::to_string(total) +
                            " items; preview stopped"));
  c.Data(kStatusClientClosedRequest, "text/plain", "");
}

// The path's series id, trimmed; one that TMDB's client would refuse is
// the caller's error, not a failure of TMDB.
util::Status BindSeriesTmdbID(const http::Context& c, std::string* out) {
  // A path without the key binds as empty text and still succeeds, so the emptiness check below is
  // what refuses it.
  if (auto bound = BindTrimmedPathText(c, "seriesTmdbId", out); !bound) return bound;
  if (out->empty()) return util::Fail("series tmdb id is required");
  // The parsed id is dropped and only its validity counts; callers go on with the trimmed text in
  // *out.
  if (auto id = mediameta::tmdb::parseTMDBID(*out, "tv"); !id) return util::Fail(id.error());
  return util::Ok();
}

}  // namespace manual_scrape_handlers_cc
}  // namespace

void Handler::SearchManualScrapeCandidates(http::Context& c) const {
  ManualScrapeSearchRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  // A keyword of spaces alone trims to empty and is refused here, before a manager is looked up.
  // The trimmed text is both what is searched for and what the answer repeats.
  std::string keyword(util::TrimSpace(req.Keyword));
  if (keyword.empty()) return respondInvalid(c, util::Error("keyword is required"));
  // The callback holds c, req and keyword by reference, so it has to run before this method
  // returns. The same holds for the other callbacks in these handlers.
  withMediaManager(c, [&](const Manager& m) {
    const command::MediaMetaProcessor& processor = m.OperatorService()->MetaProcessor;
    mediameta::tmdb::FetchOptions options{mediameta::tmdb::WithSearchCandidateLimit(req.Limit)};
    const util::Context& ctx = c.RequestContext();
    util::Result<std::vector<mediameta::tmdb::SearchCandidate>> found;
    if (req.Kind == "movie") {
      found = processor.SearchMovieCandidates(ctx, keyword, req.Year, options);
    } else if (req.Kind == "tv") {
      found = processor.SearchTVCandidates(ctx, keyword, req.Year, options);
    } else {
      // Bind lets through only "movie", "tv" and "all", so this branch is the "all" search. A kind
      // added there without a branch here would silently search both.
      found = command::SearchAllManualScrapeCandidates(ctx, processor, keyword, req.Year, options);
    }
    std::vector<ManualScrapeCandidateResponse> items;
    // A search that matched nothing comes back as an error, of one kind for movies and another for
    // series. Both are answered as a success with an empty items list; any other error is a server
    // error.
    if (found) {
      items = mapManualScrapeCandidates(*found);
    } else if (!found.error().Is(mediameta::tmdb::ErrMovieSearchNoResult) &&
               !found.error().Is(mediameta::tmdb::ErrTVSearchNoResult)) {
      return http::InternalServerErrorWithError(c, found.error());
    }
    util::Json out = util::Json::object();
    out["items"] = util::JsonArray(items);
    out["keyword"] = keyword;
    out["kind"] = req.Kind;
    out["year"] = req.Year;
    out["limit"] = req.Limit;
    http::SuccessWithData(c, out);
  });
}

void Handler::ListManualScrapeTVSeasons(http::Context& c) const {
  std::string series_id;
  if (auto bound = manual_scrape_handlers_cc::BindSeriesTmdbID(c, &series_id); !bound) {
    return respondInvalid(c, bound.error());
  }
  withMediaManager(c, [&](const Manager& m) {
    auto seasons = m.OperatorService()->MetaProcessor.ListTVSeasons(c.RequestContext(), series_id);
    if (!seasons) return http::InternalServerErrorWithError(c, seasons.error());
    util::Json out = util::Json::object();
    out["items"] = util::JsonArray(mapManualScrapeTVSeasons(*seasons));
    out["seriesTmdbId"] = series_id;
    http::SuccessWithData(c, out);
  });
}

void Handler::ListManualScrapeTVSeasonEpisodes(http::Context& c) const {
  std::string series_id;
  if (auto bound = manual_scrape_handlers_cc::BindSeriesTmdbID(c, &series_id); !bound) {
    return respondInvalid(c, bound.error());
  }
  std::optional<int> season = util::ParseInt(c.Param("seasonNumber"));
  // Text that is no number and numbers below 1 are refused alike. Season 0, where TMDB keeps
  // specials, is therefore not listed, in line with the lower bound of 1 that Bind sets for a
  // season match.
  if (!season || *season <= 0) return respondInvalid(c, util::Error("invalid season number"));
  withMediaManager(c, [&](const Manager& m) {
    auto episodes = m.OperatorService()->MetaProcessor.ListTVSeasonEpisodes(c.RequestContext(), series_id, *season);
    if (!episodes) return http::InternalServerErrorWithError(c, episodes.error());
    util::Json out = util::Json::object();
    out["items"] = util::JsonArray(mapManualScrapeTVEpisodes(*episodes));
    out["seriesTmdbId"] = series_id;
    out["seasonNumber"] = *season;
    http::SuccessWithData(c, out);
  });
}

// Reads the rows in one query, then builds and parses one path text per id. It queues nothing and
// writes nothing to the store: the parse results go straight into the answer, in the order of the
// request's ids.
void Handler::PreviewManualScrapeParse(http::Context& c) const {
  ManualScrapeParsePreviewRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  withMediaManager(c, [&](const Manager& m) {
    std::string uid = m.UserIDValue();
    auto found = m.Store()->ListMediaByIDs(uid, req.MediaIDs, false);
    if (!found) return http::InternalServerErrorWithError(c, found.error());
    // The ids are unique and the read is the user's live rows: any id short
    // is unknown, trashed or another user's.
    if (found->size() != req.MediaIDs.size()) return respondMediaReadError(c, util::Error(store::kErrRecordNotFound));
    // The map lets the loop follow the request's order whatever order the rows came in. It points
    // into *found, so that vector must not grow, shrink or be moved from while by_id is in use.
    std::unordered_map<uint64_t, const domain::MediaItem*> by_id;
    for (const domain::MediaItem& item : *found) by_id.emplace(item.ID, &item);
    ManualScrapeParsePreviewResponse out;
    for (uint64_t id : req.MediaIDs) {
      // Checked before each item, so a long list stops at most one parse after the client is seen
      // to be gone. The items parsed so far are discarded.
      if (c.ClientGone()) return manual_scrape_handlers_cc::respondClientGone(c, out.Items.size(), req.MediaIDs.size());
      // at() finds each id because the ids were made unique in Bind and the row count was compared
      // above; without that comparison a missing row would throw here.
      const domain::MediaItem& item = *by_id.at(id);
      std::string text = util::BuildMediaMetaParsePath(uid, item.Path);
      // When the built text is blank, the row's stored path is parsed instead, so the parser is
      // not handed blank text merely because the build gave none.
      if (util::TrimSpace(text).empty()) text = item.Path;
      out.Items.push_back(mapManualScrapeParsePreviewResult(item, medianame::Parse(text)));
    }
    http::SuccessWithData(c, out);
  });
}

void Handler::ManualScrapeMovie(http::Context& c) const {
  ManualScrapeMovieRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  withMediaManager(c, [&](const Manager& m) {
    // Success here means that a task was queued, not that the match is done. The answer is the
    // submit result, whose TaskID is also logged so that the two can be tied together.
    auto submitted = m.EnqueueManualScrapeMovie(req.MediaID, std::string(util::TrimSpace(req.MovieTmdbID)));
    if (!submitted) return respondManualScrapeCommandError(c, submitted.error());
    logging::eventlog::Info(m.Logger(), "手动匹配电影任务提交完成",
                            {Field("媒体ID", req.MediaID), Field("电影TMDB ID", std::string_view(req.MovieTmdbID)),
                             Field("任务ID", std::string_view(submitted->TaskID))});
    http::SuccessWithData(c, *submitted);
  });
}

void Handler::ManualScrapeTVSeason(http::Context& c) const {
  ManualScrapeTVSeasonRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  // The request's bindings are turned into the command's own type before the manager is looked up,
  // so the callback only submits and reports.
  std::vector<command::ManualScrapeTVBinding> bindings = mapManualScrapeTVBindingRequests(req.Bindings);
  withMediaManager(c, [&](const Manager& m) {
    auto submitted =
        m.EnqueueManualScrapeTVSeason(std::string(util::TrimSpace(req.SeriesTmdbID)), req.SeasonNumber, bindings);
    if (!submitted) return respondManualScrapeCommandError(c, submitted.error());
    logging::eventlog::Info(m.Logger(), "手动匹配电视剧季度任务提交完成",
                            {Field("剧集TMDB ID", std::string_view(req.SeriesTmdbID)), Field("季度", req.SeasonNumber),
                             Field("绑定数", bindings.size()), Field("任务ID", std::string_view(submitted->TaskID))});
    http::SuccessWithData(c, *submitted);
  });
}

}  // namespace media::api

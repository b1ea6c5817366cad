/*
 * Puts one front on the media scraper: a call checks that there is a scraper, opens a request in
 * the cache-debug recording, runs the scraper with an observer added to the options, and maps the
 * answer to this namespace's types where they differ. decorateRequest carries that path for the
 * lookups, and the public methods mostly supply a name and a lambda. ClearCache and the diagnosis
 * before search go round it. Below the class, Init builds one shared provider under a once flag
 * and GetInstance hands it out.
 */
#include "mediameta/provider.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "logging/main_logger.h"
#include "mediameta/metadata_mapping.h"

namespace mediameta {
namespace {
namespace provider_cc {

const util::ErrorId kErrScraperNil{"media scraper is nil"};

// Finishes a request of the recording on every way out of a call.
class finishRequest {
 public:
  // Keeps its own share of the request but a plain reference to the recorder, so the recorder must
  // outlive the guard.
  finishRequest(cacheDebugRecorder& recorder, std::shared_ptr<cacheDebugRequestRecorder> request)
      : recorder_(recorder), request_(std::move(request)) {}
  ~finishRequest() { recorder_.FinishRequest(*request_); }
  // A copy would finish the same request a second time when destroyed.
  finishRequest(const finishRequest&) = delete;
  finishRequest& operator=(const finishRequest&) = delete;

 private:
  cacheDebugRecorder& recorder_;
  std::shared_ptr<cacheDebugRequestRecorder> request_;
};

// Shared tail of the four lookups by TMDB id. The error has to be passed on first, since reading
// the value of a failed result is undefined behaviour.
util::Result<Metadata> mapFetched(util::Result<model::Metadata> fetched) {
  if (!fetched) return std::unexpected(fetched.error());
  return mapTMDBMetadata(*fetched);
}

}  // namespace provider_cc
}  // namespace

// The scraper may be null, in which case calls report kErrScraperNil; the recorder must not be,
// since it is used without a check.
Provider::Provider(std::shared_ptr<const scraper::MediaScraper> scraper, std::shared_ptr<cacheDebugRecorder> recorder)
    : mediaScraper_(std::move(scraper)), cacheDebugRecorder_(std::move(recorder)) {}

// The template can be defined here and not in the header because it is private and its callers are
// all in this file. The result type is that of `fn`, which must be able to hold the error made for
// a null scraper.
template <typename Fn>
auto Provider::decorateRequest(const char* entry, const util::Context& ctx, const tmdb::FetchOptions& options,
                               Fn&& fn) const -> decltype(fn(ctx, options)) {
  // Checked before a request is opened, so a call without a scraper leaves no trace in the
  // recording. It also lets the lambdas use mediaScraper_ without a check of their own.
  if (!mediaScraper_) return util::Fail(provider_cc::kErrScraperNil);
  std::shared_ptr<cacheDebugRequestRecorder> request = cacheDebugRecorder_->NewRequest(entry);
  // Declared before `fn` runs, so the request is finished after the result is made, and also when
  // `fn` throws.
  provider_cc::finishRequest finish(*cacheDebugRecorder_, request);
  tmdb::FetchOptions decorated = options;
  // The observer captures the shared pointer by value, so the request stays alive as long as any
  // copy of these options does. The caller's own options are left as they were.
  decorated.push_back(tmdb::WithCacheObserver([request](const tmdb::CacheEvent& event) { request->Record(event); }));
  return fn(ctx, decorated);
}

// With no scraper there is nothing to clear, and the void result leaves no way to report it.
void Provider::ClearCache() const {
  if (mediaScraper_) mediaScraper_->ClearCache();
}

util::Result<ScrapeDiagnosis> Provider::DiagnoseByFile(const util::Context& ctx, const std::string& path,
                                                       const mediaprobe::model::MediaInfo& media,
                                                       const tmdb::FetchOptions& options) const {
  // The lambda names its return type because its two returns differ in type and deduction would
  // fail. Capturing by reference is enough, as `fn` is run before decorateRequest returns.
  return decorateRequest("DiagnoseByFile", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) -> util::Result<ScrapeDiagnosis> {
                           auto diagnosis = mediaScraper_->Diagnose(c, path, media, o);
                           if (!diagnosis) return std::unexpected(diagnosis.error());
                           return buildScrapeDiagnosis(*diagnosis, path);
                         });
}

util::Result<PreSearchDiagnosis> Provider::DiagnosePreSearchByFile(const util::Context& ctx, const std::string& path,
                                                                   const mediaprobe::model::MediaInfo& media) const {
  // Takes no fetch options to attach an observer to, so it does not use decorateRequest and has to
  // test the scraper itself.
  if (!mediaScraper_) return util::Fail(provider_cc::kErrScraperNil);
  auto diagnosis = mediaScraper_->DiagnosePreSearch(ctx, path, media);
  if (!diagnosis) return std::unexpected(diagnosis.error());
  return buildPreSearchDiagnosis(*diagnosis, path);
}

util::Result<Metadata> Provider::ExtractByFile(const util::Context& ctx, const std::string& path,
                                               const mediaprobe::model::MediaInfo& media,
                                               const tmdb::FetchOptions& options) const {
  return decorateRequest("ExtractByFile", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) -> util::Result<Metadata> {
                           auto result = mediaScraper_->Scrape(c, path, media, o);
                           if (!result) return std::unexpected(result.error());
                           // The path goes to the mapping as well as to the scraper, unlike in the
                           // lookups by id, which have no file.
                           return mapProviderMetadata(*result, path);
                         });
}

util::Result<Metadata> Provider::ExtractMovieByTmdbID(const util::Context& ctx, const std::string& id,
                                                      const tmdb::FetchOptions& options) const {
  return decorateRequest("ExtractMovieByTmdbID", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) -> util::Result<Metadata> {
                           return provider_cc::mapFetched(mediaScraper_->GetMovieInfo(c, id, o));
                         });
}

util::Result<Metadata> Provider::ExtractTVEpisodeByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                          int episode, const tmdb::FetchOptions& options) const {
  return decorateRequest("ExtractTVEpisodeByTmdbID", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) -> util::Result<Metadata> {
                           return provider_cc::mapFetched(mediaScraper_->GetTVEpisodeInfo(c, id, season, episode, o));
                         });
}

util::Result<Metadata> Provider::ExtractTVSeasonByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                         const tmdb::FetchOptions& options) const {
  return decorateRequest("ExtractTVSeasonByTmdbID", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) -> util::Result<Metadata> {
                           return provider_cc::mapFetched(mediaScraper_->GetTVSeasonInfo(c, id, season, o));
                         });
}

util::Result<Metadata> Provider::ExtractTVSeriesByTmdbID(const util::Context& ctx, const std::string& id,
                                                         const tmdb::FetchOptions& options) const {
  return decorateRequest("ExtractTVSeriesByTmdbID", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) -> util::Result<Metadata> {
                           return provider_cc::mapFetched(mediaScraper_->GetTVInfo(c, id, o));
                         });
}

util::Result<model::PersonInfo> Provider::GetPersonDetail(const util::Context& ctx, const std::string& id,
                                                          const tmdb::FetchOptions& options) const {
  // The scraper's result is returned unmapped here, as in the list and search calls below, so its
  // errors pass through unchanged.
  return decorateRequest("GetPersonDetail", ctx, options, [&](const util::Context& c, const tmdb::FetchOptions& o) {
    return mediaScraper_->GetPersonDetail(c, id, o);
  });
}

util::Result<std::vector<tmdb::TVEpisodeSummary>> Provider::ListTVSeasonEpisodes(
    const util::Context& ctx, const std::string& id, int season, const tmdb::FetchOptions& options) const {
  return decorateRequest("ListTVSeasonEpisodes", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) {
                           return mediaScraper_->ListTVSeasonEpisodes(c, id, season, o);
                         });
}

util::Result<std::vector<tmdb::TVSeasonSummary>> Provider::ListTVSeasons(const util::Context& ctx,
                                                                         const std::string& id,
                                                                         const tmdb::FetchOptions& options) const {
  return decorateRequest("ListTVSeasons", ctx, options, [&](const util::Context& c, const tmdb::FetchOptions& o) {
    return mediaScraper_->ListTVSeasons(c, id, o);
  });
}

util::Result<std::vector<tmdb::SearchCandidate>> Provider::SearchMovieCandidates(
    const util::Context& ctx, const std::string& query, int year, const tmdb::FetchOptions& options) const {
  return decorateRequest("SearchMovieCandidates", ctx, options,
                         [&](const util::Context& c, const tmdb::FetchOptions& o) {
                           return mediaScraper_->SearchMovieCandidates(c, query, year, o);
                         });
}

util::Result<std::vector<tmdb::SearchCandidate>> Provider::SearchTVCandidates(const util::Context& ctx,
                                                                              const std::string& query, int year,
                                                                              const tmdb::FetchOptions& options) const {
  return decorateRequest("SearchTVCandidates", ctx, options, [&](const util::Context& c, const tmdb::FetchOptions& o) {
    return mediaScraper_->SearchTVCandidates(c, query, year, o);
  });
}

void Provider::StartCacheDebugRecord() const { cacheDebugRecorder_->Start(); }

CacheDebugSummary Provider::StopCacheDebugRecord() const {
  // The end time is read as Stop is called, so the time spent on logging does not count towards
  // the recording.
  CacheDebugSummary summary = cacheDebugRecorder_->Stop(std::chrono::system_clock::now());
  logCacheDebugSummary(summary);
  return summary;
}

// On success the pointer is never null. Each provider gets its own recorder, so the recordings of
// two providers do not mix.
util::Result<std::shared_ptr<Provider>> NewProvider(const util::Config& config) {
  auto scraper = scraper::NewMediaScraperFromConfig(config);
  if (!scraper) return std::unexpected(scraper.error());
  return std::make_shared<Provider>(std::move(*scraper), std::make_shared<cacheDebugRecorder>());
}

namespace {
namespace provider_cc {

// The instance and the error are written only inside the call guarded by initOnce, which sets
// exactly one of them; nothing resets them later.
std::once_flag initOnce;
std::shared_ptr<Provider> instance;
std::optional<util::Error> initError;

}  // namespace provider_cc
}  // namespace

util::Status Init(const util::Config& config) {
  bool ran = false;
  // Concurrent callers wait here until the first has finished, and may then read the instance
  // without a lock. A failed build also counts as done, so it is not tried again and the
  // configuration of later calls is ignored; only an exception would leave the flag open.
  std::call_once(provider_cc::initOnce, [&] {
    ran = true;
    auto made = NewProvider(config);
    if (made) {
      provider_cc::instance = std::move(*made);
    } else {
      provider_cc::initError = made.error();
    }
  });
  // `ran` is local and true just for the caller whose lambda ran. Later callers get Ok even after
  // a failed build, so Ok alone does not prove that an instance exists.
  if (ran && provider_cc::initError) return util::Fail(*provider_cc::initError);
  return util::Ok();
}

std::shared_ptr<Provider> GetInstance() {
  auto init = Init(util::GetConfig());
  // Tests the instance and not the status, because an earlier Init may have used up the one
  // failure report. In that case `init` is Ok and the cause comes from the stored error.
  if (!provider_cc::instance) {
    const util::Error& cause = init ? *provider_cc::initError : init.error();
    logging::GetInstance().Log(logging::Level::kFatal, "media meta init failed: " + cause.message());
  }
  return provider_cc::instance;
}

}  // namespace mediameta

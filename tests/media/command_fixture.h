/*
 * Lets tests run a MediaOperator on the catalogue database while probing and metadata lookups are
 * answered from memory. OperatorTest makes one prober and one provider per test and hands both to
 * the operators it builds, so prepared answers and recorded calls are shared between operators. A
 * test normally sets its answers, runs the operator, then reads back what was probed or asked.
 * Both fakes keep answers and records behind their own mutex, because operators may call them from
 * several threads. The free functions at the end build the Metadata values that serve as answers.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "media/command/meta_processor.h"
#include "media/command/meta_providers.h"
#include "media/command/operator.h"
#include "media/event/publisher.h"
#include "mediameta/metacontext/parse_path.h"
#include "mediameta/metacontext/requesting_user.h"
#include "mediameta/tmdb/fetch_option.h"
#include "support/temp_dir.h"

namespace media::testing {

// A prober answering per full path of the file it is handed; any other file
// is a playable 100 s video with one picture and one sound track.
class FakeProber : public command::mediaProbeProvider {
 public:
  util::Result<mediaprobe::model::MediaInfo> Probe(const util::Context& ctx, int video) const override {
    std::error_code ec;
    // The interface passes only an open descriptor, so the path is read back from the Linux /proc
    // link. That is the resolved path: an answer set under a path with a symlink in it is not
    // found. If the link can't be read, the path is empty and the call is recorded under the empty
    // string.
    std::string path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(video), ec).string();
    std::lock_guard lock(mu_);
    probed_.push_back(path);
    // Checked after recording, so a probe under a cancelled context still shows up in Probed().
    if (auto err = ctx.Err()) return util::Fail(*err);
    if (auto it = infos_.find(path); it != infos_.end()) return it->second;
    mediaprobe::model::MediaInfo info;
    info.CanPlay = true;
    info.DurationSecond = 100;
    info.VideoTracks.push_back({.TrackID = "1", .Index = 0, .Format = "h264", .Width = 1920, .Height = 1080});
    info.AudioTracks.push_back({.TrackID = "2", .Index = 1, .Format = "aac", .Language = "eng"});
    return info;
  }

  // Replaces an earlier answer for the same path. The answer is a whole Result, so a test can also
  // prepare a failing probe.
  void Set(const std::string& full_path, util::Result<mediaprobe::model::MediaInfo> info) {
    std::lock_guard lock(mu_);
    infos_.insert_or_assign(full_path, std::move(info));
  }
  // Hands out a copy taken under the lock, in call order and with repeats kept, so the caller can
  // walk it while other threads still probe.
  std::vector<std::string> Probed() const {
    std::lock_guard lock(mu_);
    return probed_;
  }

 private:
  // Mutable, like the list of probed paths, because Probe is const in the interface yet has to
  // lock and record.
  mutable std::mutex mu_;
  std::map<std::string, util::Result<mediaprobe::model::MediaInfo>> infos_;
  mutable std::vector<std::string> probed_;
};

// A metadata provider answering by file name (the last path element) and by
// TMDB id; a file without an answer is a plain video titled by its name.
// Records the language each call resolved to and the user it runs for.
class FakeMetaProvider : public command::mediaMetaProvider {
 public:
  using Metadata = mediameta::Metadata;
  using FetchOptions = mediameta::tmdb::FetchOptions;

  util::Result<Metadata> ExtractByFile(const util::Context& ctx, const std::string& path,
                                       const mediaprobe::model::MediaInfo&,
                                       const FetchOptions& options) const override {
    // The record keeps the full path, while the answer is looked up by the last element only:
    // "/a/x.mkv" and "/b/x.mkv" are two different calls sharing one answer.
    Record("file:" + path, ctx, options);
    if (auto err = ctx.Err()) return util::Fail(*err);
    // Taken only after Record has returned, since Record locks the same non-recursive mutex.
    std::lock_guard lock(mu_);
    std::string name = std::filesystem::path(path).filename().string();
    if (auto it = by_file_.find(name); it != by_file_.end()) return it->second;
    Metadata m;
    m.Kind = mediameta::model::kMediaKindVideo;
    // Only the last extension is dropped: "/clips/a.mp4" gets the title "a".
    m.Video = mediameta::model::VideoInfo{.Title = std::filesystem::path(path).stem().string()};
    return m;
  }
  util::Result<Metadata> ExtractMovieByTmdbID(const util::Context& ctx, const std::string& id,
                                              const FetchOptions& options) const override {
    return ById("movie:" + id, ctx, options);
  }
  util::Result<Metadata> ExtractTVEpisodeByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                  int episode, const FetchOptions& options) const override {
    // For id 77, season 1, episode 2 the key is "episode:77:1:2". It must match the format that
    // SetID and BeforeAnswering are given, or the answer and the hook are missed.
    return ById("episode:" + id + ":" + std::to_string(season) + ":" + std::to_string(episode), ctx, options);
  }
  util::Result<Metadata> ExtractTVSeasonByTmdbID(const util::Context& ctx, const std::string& id, int season,
                                                 const FetchOptions& options) const override {
    return ById("season:" + id + ":" + std::to_string(season), ctx, options);
  }
  util::Result<Metadata> ExtractTVSeriesByTmdbID(const util::Context& ctx, const std::string& id,
                                                 const FetchOptions& options) const override {
    return ById("series:" + id, ctx, options);
  }
  // The listing and search calls record themselves and succeed with an empty list, even under a
  // cancelled context. The season number does not go into the record here.
  util::Result<std::vector<mediameta::tmdb::TVEpisodeSummary>> ListTVSeasonEpisodes(
      const util::Context& ctx, const std::string& id, int season, const FetchOptions& options) const override {
    Record("episodes:" + id, ctx, options);
    return std::vector<mediameta::tmdb::TVEpisodeSummary>{};
  }
  util::Result<std::vector<mediameta::tmdb::TVSeasonSummary>> ListTVSeasons(
      const util::Context& ctx, const std::string& id, const FetchOptions& options) const override {
    Record("seasons:" + id, ctx, options);
    return std::vector<mediameta::tmdb::TVSeasonSummary>{};
  }
  util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchMovieCandidates(
      const util::Context& ctx, const std::string& keyword, int, const FetchOptions& options) const override {
    Record("search-movie:" + keyword, ctx, options);
    return std::vector<mediameta::tmdb::SearchCandidate>{};
  }
  util::Result<std::vector<mediameta::tmdb::SearchCandidate>> SearchTVCandidates(
      const util::Context& ctx, const std::string& keyword, int, const FetchOptions& options) const override {
    Record("search-tv:" + keyword, ctx, options);
    return std::vector<mediameta::tmdb::SearchCandidate>{};
  }

  // Expects the bare file name, without a folder. It takes plain Metadata and no Result, so a file
  // lookup fails only through its context.
  void SetFile(const std::string& file_name, Metadata m) {
    std::lock_guard lock(mu_);
    by_file_[file_name] = std::move(m);
  }
  // Keys "movie:<id>", "series:<id>", "season:<id>:<n>", "episode:<id>:<s>:<e>".
  void SetID(const std::string& key, util::Result<Metadata> m) {
    std::lock_guard lock(mu_);
    by_id_.insert_or_assign(key, std::move(m));
  }

  // Runs `fn` once, on the caller's thread, when the key is next asked for,
  // before it is answered: a user acting while TMDB answers.
  void BeforeAnswering(const std::string& key, std::function<void()> fn) {
    std::lock_guard lock(mu_);
    // One hook is kept per key; setting another before the first has run replaces it.
    before_[key] = std::move(fn);
  }

  // One recorded request, where `what` is the kind and its argument, such as "movie:12" or
  // "search-tv:lost".
  struct Call {
    std::string what;
    std::string language;  // the language the options resolve to
    std::string parse_path;
    std::string user;  // whose turn its TMDB requests take
  };
  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  // Must be called without mu_ held. The language is read from the request built out of context
  // and options, not from the raw options, so a test sees what a fetch would use. A context
  // without a parse path is recorded as an empty string.
  void Record(std::string what, const util::Context& ctx, const FetchOptions& options) const {
    auto request = mediameta::tmdb::newFetchRequest(ctx, options);
    auto parse_path = mediameta::metacontext::ParsePathFromContext(ctx);
    std::lock_guard lock(mu_);
    calls_.push_back({std::move(what), request.options.language, parse_path.value_or(""),
                      mediameta::metacontext::RequestingUserFromContext(ctx)});
  }

  // The order is record, context check, hook, answer. A cancelled call is therefore recorded but
  // leaves the hook in place for the next one.
  util::Result<Metadata> ById(const std::string& key, const util::Context& ctx, const FetchOptions& options) const {
    Record(key, ctx, options);
    if (auto err = ctx.Err()) return util::Fail(*err);
    std::function<void()> before;
    {
      std::lock_guard lock(mu_);
      if (auto it = before_.find(key); it != before_.end()) {
        // Moved out and erased under the lock, so of two threads asking for the same key only one
        // runs the hook.
        before = std::move(it->second);
        before_.erase(it);
      }
    }
    // Runs with the lock released, because the hook may call SetID or Calls on this provider and
    // would deadlock on the mutex otherwise.
    if (before) before();
    std::lock_guard lock(mu_);
    // Looked up after the hook, so an answer the hook sets with SetID is the one this call
    // returns.
    if (auto it = by_id_.find(key); it != by_id_.end()) return it->second;
    return util::Fail("fake tmdb has no " + key);
  }

  mutable std::mutex mu_;
  std::map<std::string, Metadata> by_file_;
  std::map<std::string, util::Result<Metadata>> by_id_;
  mutable std::vector<Call> calls_;
  mutable std::map<std::string, std::function<void()>> before_;
};

inline mediameta::Metadata MovieMeta(const std::string& id, const std::string& title) {
  mediameta::Metadata m;
  m.Kind = mediameta::model::kMediaKindMovie;
  m.Movie = mediameta::model::MovieInfo{.Title = title, .TMDBID = id};
  return m;
}

inline mediameta::Metadata TVMeta(mediameta::model::TVInfo tv) {
  mediameta::Metadata m;
  m.Kind = mediameta::model::kMediaKindTV;
  m.TV = std::move(tv);
  return m;
}

// The episode id is derived from the season id: season "77-1" and episode 2 give "77-1-e2".
// Episodes of one season thus get distinct ids without the test naming them.
inline mediameta::Metadata EpisodeMeta(const std::string& series_id, const std::string& season_id, int season,
                                       int episode, const std::string& title) {
  return TVMeta({.Level = mediameta::model::kTVLevelEpisode,
                 .EpisodeTitle = title,
                 .SeasonNumber = season,
                 .EpisodeNumber = episode,
                 .TMDBSeriesID = series_id,
                 .TMDBSeasonID = season_id,
                 .TMDBEpisodeID = season_id + "-e" + std::to_string(episode)});
}

// A series carries its own id in TMDBID, whereas seasons and episodes point to it through
// TMDBSeriesID.
inline mediameta::Metadata SeriesMeta(const std::string& id, const std::string& title) {
  return TVMeta({.Level = mediameta::model::kTVLevelSeries, .SeriesTitle = title, .TMDBID = id});
}

inline mediameta::Metadata SeasonMeta(const std::string& series_id, const std::string& season_id, int season) {
  return TVMeta({.Level = mediameta::model::kTVLevelSeason,
                 .SeriesTitle = "Season " + std::to_string(season),
                 .SeasonNumber = season,
                 .TMDBSeriesID = series_id,
                 .TMDBSeasonID = season_id});
}

// A catalogue test with a temporary home root and an operator of the user
// over the fake prober and provider.
class OperatorTest : public CatalogueTest {
 protected:
  // The base fixture goes first, since Home() and NewOperator use its user_ and pool_. The
  // variable names the root above the users' homes, so with user "u1" the files live in
  // "<root>/u1". It is set before the operator is built and holds for the whole process.
  void SetUp() override {
    CatalogueTest::SetUp();
    setenv("ZEQ_MOVIE_HOME_ROOT", (tmp_.path() + "/home").c_str(), 1);
    std::filesystem::create_directories(Home());
    prober_ = std::make_shared<FakeProber>();
    provider_ = std::make_shared<FakeMetaProvider>();
    op_ = NewOperator(user_);
  }
  // Keeps a later test in the same process from inheriting this test's root.
  void TearDown() override { unsetenv("ZEQ_MOVIE_HOME_ROOT"); }

  // Each call makes a new store object and publisher over the shared pool, so several operators
  // can act as independent writers for one user. They still share the two fakes. Without the
  // second argument the processor gets a null settings store.
  std::shared_ptr<command::MediaOperator> NewOperator(
      const std::string& user, std::shared_ptr<settings::store::Store> settings = nullptr) const {
    return std::make_shared<command::MediaOperator>(command::MediaOperator{
        .UserID = user,
        .Store = std::make_shared<store::Store>(pool_),
        .MetaProcessor =
            command::NewMediaMetaProcessorWithProvidersAndSettingsStore(user, provider_, prober_, std::move(settings)),
        .EventPublisher = event::NewMediaItemEventPublisher(user),
    });
  }

  std::string Home() const { return tmp_.path() + "/home/" + user_; }
  // Creates a file below the user's home; returns its full path.
  std::string Touch(const std::string& rel, const std::string& content = "0123456789") const {
    // The path is relative to the user's home, without a leading slash. The default content makes
    // a file of 10 bytes.
    return tmp_.Write("home/" + user_ + "/" + rel, content);
  }

  // Declared first and so destroyed last, after the operator and the fakes.
  testsupport::TempDir tmp_;
  std::shared_ptr<FakeProber> prober_;
  std::shared_ptr<FakeMetaProvider> provider_;
  std::shared_ptr<command::MediaOperator> op_;
};

}  // namespace media::testing

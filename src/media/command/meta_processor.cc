/*
 * Fills a catalogue item either from its file or from a TMDB id. For a file, it is opened once
 * beneath the user's home, and the same descriptor serves the stat and the probe; the probe's
 * result and the absolute path then go to the metadata provider, whose answer is merged into the
 * item by kind. The file-facts call stops after the probe, and the TMDB id calls skip the file
 * altogether. The caller's item is written step by step, so after a failure it may be partly
 * changed.
 */
#include "media/command/meta_processor.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "logging/eventlog.h"
#include "media/command/errors.h"
#include "media/command/item_mapping.h"
#include "media/command/track_mapping.h"
#include "media/domain/logger.h"
#include "media/mediametactx/parse_path.h"
#include "mediameta/metacontext/requesting_user.h"
#include "util/home_fd.h"
#include "util/text.h"
#include "util/timefmt.h"
#include "util/userpath.h"

namespace media::command {

using mediameta::tmdb::FetchOptions;

namespace {
namespace meta_processor_cc {

// Runs before any step that can fail, so lists from an earlier match or probe don't mix with new
// ones; a failed call can therefore leave them empty.
void resetDerivedCollections(domain::MediaItem& item) {
  item.Casts.clear();
  item.VideoTracks.clear();
  item.AudioTracks.clear();
  item.Subtitles.clear();
}

// The catalogue path's file, opened for reading beneath the user's home,
// and its absolute path; the error names the path.
util::Result<std::pair<std::string, util::UniqueFd>> openCatalogueFile(const std::string& user_id,
                                                                       std::string_view path) {
  // The file system would read the path only up to the NUL byte.
  if (path.find('\0') != std::string_view::npos) return util::Fail("media path contains a NUL byte");
  // One leading slash goes, as the path is taken relative to the home; the messages put it back,
  // so "/films/a.mkv" is opened as "films/a.mkv" and still reported as "/films/a.mkv".
  if (path.starts_with('/')) path.remove_prefix(1);
  // Gives the refusal by path text and the refusal at opening the same id, so callers can test for
  // util::kErrOutsideHome whichever step noticed.
  auto outside = [&] {
    return util::Fail(util::Error(fmt::format("{}: /{}", util::kErrOutsideHome.text, path), util::kErrOutsideHome));
  };
  // A lexical check, which follows no links; a link that leads out of the home shows up at the
  // open below, as EXDEV.
  auto full = util::ResolveInHome(user_id, path, util::HomeAccess::kLexical);
  if (!full) return full.error().Is(util::kErrOutsideHome) ? outside() : util::Fail(full.error());
  // O_NONBLOCK: opening a FIFO would wait for a writer.
  auto fd = util::OpenInUserHome(user_id, path, O_RDONLY | O_NONBLOCK);
  // The error is an errno value carried in the result, so it is read from there and not from
  // errno, which a later call could have overwritten.
  if (!fd) {
    if (fd.error() == EXDEV) return outside();
    return util::Fail(fmt::format("open /{}: {}", path, std::system_category().message(fd.error())));
  }
  return std::pair{std::move(*full), std::move(*fd)};
}

// Size, modification time and identity of a file; a folder has size 0.
struct fileStat {
  int64_t size = 0;
  util::SysTime modified{};
  int64_t device = 0;
  int64_t inode = 0;
};

// Asks the descriptor, not the path, so the facts belong to the opened file even if another takes
// its name meanwhile; the path serves just the error message.
util::Result<fileStat> statFile(int fd, std::string_view path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return util::Fail(fmt::format("stat {}: {}", path, std::system_category().message(errno)));
  }
  fileStat out;
  out.modified = util::TimeFromTimespec(st.st_mtim);
  out.device = static_cast<int64_t>(st.st_dev);
  out.inode = static_cast<int64_t>(st.st_ino);
  // A folder's st_size is a figure of its file system, not of any content; leaving 0 keeps
  // openFile from recording it.
  if (!S_ISDIR(st.st_mode)) out.size = static_cast<int64_t>(st.st_size);
  return out;
}

}  // namespace meta_processor_cc
}  // namespace

MediaMetaProcessor::MediaMetaProcessor(std::string user_id, std::shared_ptr<const mediaMetaProvider> meta_provider,
                                       std::shared_ptr<const mediaProbeProvider> probe_provider,
                                       std::shared_ptr<settings::store::Store> settings_store)
    : userID_(std::move(user_id)),
      metaProvider_(std::move(meta_provider)),
      probeProvider_(std::move(probe_provider)),
      settingsStore_(std::move(settings_store)) {}

MediaMetaProcessor NewMediaMetaProcessorWithProvidersAndSettingsStore(
    std::string user_id, std::shared_ptr<const mediaMetaProvider> meta_provider,
    std::shared_ptr<const mediaProbeProvider> probe_provider, std::shared_ptr<settings::store::Store> settings_store) {
  return MediaMetaProcessor(std::move(user_id), std::move(meta_provider), std::move(probe_provider),
                            std::move(settings_store));
}

util::Status MediaMetaProcessor::Process(domain::MediaItem& item, const FetchOptions& options) const {
  return ProcessWithContext(util::Context::Background(), item, options);
}

// An item that comes with a positive FileSize keeps its recorded size, time, device and inode, as
// openFile reads them just when the size is missing; ProcessFileFactsWithContext is the call that
// reads them afresh.
util::Status MediaMetaProcessor::ProcessWithContext(const util::Context& ctx, domain::MediaItem& item,
                                                    const FetchOptions& options) const {
  meta_processor_cc::resetDerivedCollections(item);
  // Must precede openFile, which looks for the path in the home of item.UserID; a user already set
  // on the item is kept.
  if (item.UserID.empty()) item.UserID = userID_;
  auto file = openFile(item);
  if (!file) return util::Fail(file.error());
  return fillMediaMetadata(ctx, item, *file, options);
}

// Drops the old facts first, so those the file no longer yields do not linger; the casts are left
// alone. After a failure the old values are gone, and the item no longer mirrors its row.
util::Status MediaMetaProcessor::ProcessFileFactsWithContext(const util::Context& ctx, domain::MediaItem& item) const {
  item.VideoTracks.clear();
  item.AudioTracks.clear();
  item.Subtitles.clear();
  // Zero here is what makes openFile stat the file; with the old size left in, the time, device
  // and inode reset below would stay empty.
  item.FileSize = 0;
  item.DurationSeconds = 0;
  item.FileModTime.reset();
  item.FileDevice = 0;
  item.FileInode = 0;
  if (item.UserID.empty()) item.UserID = userID_;
  auto file = openFile(item);
  if (!file) return util::Fail(file.error());
  // Called for what it merges into the item; the returned probe info is needed just for a metadata
  // request, which is not made here.
  auto info = probeFile(ctx, item, *file);
  if (!info) return util::Fail(info.error());
  return util::Ok();
}

util::Result<MediaMetaProcessor::openedFile> MediaMetaProcessor::openFile(domain::MediaItem& item) const {
  auto opened = meta_processor_cc::openCatalogueFile(item.UserID, item.Path);
  if (!opened) return util::Fail(opened.error());
  openedFile file{std::move(opened->first), std::move(opened->second)};
  // A size of 0 or less marks the facts as not yet read. With 1500 recorded, the block is skipped
  // and all four facts stay as they came; with 0 they are taken together from the descriptor.
  if (item.FileSize <= 0) {
    // Read before the probe: a file that changes after this reads as changed again.
    auto stat = meta_processor_cc::statFile(file.fd.get(), item.Path);
    if (!stat) return util::Fail(stat.error());
    // An empty file or a folder leaves the size as it was, so the next call with this item stats
    // again.
    if (stat->size > 0) item.FileSize = stat->size;
    // DeleteUserMediaFile passes the disk's time through the same function before comparing it
    // with the row's, so a raw time stored here could make the row's own file look like another.
    item.FileModTime = domain::RecordedFileTime(stat->modified);
    item.FileDevice = stat->device;
    item.FileInode = stat->inode;
  }
  return file;
}

util::Result<mediaprobe::model::MediaInfo> MediaMetaProcessor::probeFile(const util::Context& ctx,
                                                                         domain::MediaItem& item,
                                                                         const openedFile& file) const {
  auto info = probeProvider_->Probe(ctx, file.fd.get());
  if (!info) return util::Fail(info.error());
  // Merged before the playable check, so an unplayable file fails with its probed facts already in
  // the item.
  if (auto merged = mergeVideoMetadata(item, *info); !merged) return util::Fail(merged.error());
  if (!info->CanPlay) {
    // Users see this text: the path is the home-relative one.
    return util::Fail(util::Error(
        fmt::format("{}: path={} reason={}", kErrMediaFileNotPlayable.text, item.Path, util::TrimSpace(info->Reason)),
        kErrMediaFileNotPlayable));
  }
  return info;
}

util::Status MediaMetaProcessor::fillMediaMetadata(const util::Context& ctx, domain::MediaItem& item,
                                                   const openedFile& file, const FetchOptions& options) const {
  auto info = probeFile(ctx, item, file);
  if (!info) return util::Fail(info.error());
  // The parse path goes with the item's user, in whose home the file was opened, while asUser and
  // the language option go by userID_.
  util::Context meta_ctx = mediametactx::WithParsePath(ctx, item.UserID, file.full_path);
  auto meta = metaProvider_->ExtractByFile(asUser(meta_ctx), file.full_path, *info, withTMDBLanguageOption(options));
  if (!meta) return util::Fail(meta.error());
  if (meta->Kind == mediameta::model::kMediaKindMovie) {
    // Kind and the pointer are separate fields, so a movie kind could come without its Movie; this
    // stops a null dereference below.
    if (!meta->Movie) return util::Fail("movie metadata is nil");
    item.Casts = mapCastSources(meta->Movie->Credits.Cast);
    item.ItemType = domain::kMediaItemTypeMovie;
    mergeMovieMetadata(item, *meta->Movie);
  } else if (meta->Kind == mediameta::model::kMediaKindTV) {
    if (!meta->TV) return util::Fail("tv metadata is nil");
    item.Casts = mapCastSources(meta->TV->Credits.Cast);
    mergeTVMetadata(item, *meta->TV);
  } else if (meta->Kind == mediameta::model::kMediaKindVideo && meta->Video) {
    // A missing Video is no error, unlike in the two branches above: the item keeps its file and
    // probe facts and the call succeeds, as it does for any other kind.
    mergeVideoFallbackMetadata(item, *meta->Video);
  }
  return util::Ok();
}

// Opens and probes no file, which is why the track lists stay empty. They are cleared before the
// request, so a failed one loses them too.
util::Status MediaMetaProcessor::ProcessMovieByTmdbID(const util::Context& ctx, domain::MediaItem& item,
                                                      const std::string& tmdb_id, const FetchOptions& options) const {
  meta_processor_cc::resetDerivedCollections(item);
  auto meta = metaProvider_->ExtractMovieByTmdbID(asUser(ctx), tmdb_id, withTMDBLanguageOption(options));
  if (!meta) return util::Fail(meta.error());
  return fillMovieMetadataResult(item, *meta);
}

// The series, season and episode calls differ just in the provider request; fillTVMetadataResult
// takes the answer of each.
util::Status MediaMetaProcessor::ProcessTVSeriesByTmdbID(const util::Context& ctx, domain::MediaItem& item,
                                                         const std::string& series_id,
                                                         const FetchOptions& options) const {
  meta_processor_cc::resetDerivedCollections(item);
  auto meta = metaProvider_->ExtractTVSeriesByTmdbID(asUser(ctx), series_id, withTMDBLanguageOption(options));
  if (!meta) return util::Fail(meta.error());
  return fillTVMetadataResult(item, *meta);
}

util::Status MediaMetaProcessor::ProcessTVSeasonByTmdbID(const util::Context& ctx, domain::MediaItem& item,
                                                         const std::string& series_id, int season,
                                                         const FetchOptions& options) const {
  meta_processor_cc::resetDerivedCollections(item);
  auto meta = metaProvider_->ExtractTVSeasonByTmdbID(asUser(ctx), series_id, season, withTMDBLanguageOption(options));
  if (!meta) return util::Fail(meta.error());
  return fillTVMetadataResult(item, *meta);
}

util::Status MediaMetaProcessor::ProcessTVEpisodeByTmdbID(const util::Context& ctx, domain::MediaItem& item,
                                                          const std::string& series_id, int season, int episode,
                                                          const FetchOptions& options) const {
  meta_processor_cc::resetDerivedCollections(item);
  auto meta =
      metaProvider_->ExtractTVEpisodeByTmdbID(asUser(ctx), series_id, season, episode, withTMDBLanguageOption(options));
  if (!meta) return util::Fail(meta.error());
  return fillTVMetadataResult(item, *meta);
}

// Stricter than fillMediaMetadata: the caller asked for a film, so any other kind fails instead of
// being merged as what it is. The check comes before the type, casts and merge, so a wrong answer
// changes none of them.
util::Status MediaMetaProcessor::fillMovieMetadataResult(domain::MediaItem& item,
                                                         const mediameta::Metadata& result) const {
  if (item.UserID.empty()) item.UserID = userID_;
  if (result.Kind != mediameta::model::kMediaKindMovie || !result.Movie) return util::Fail("movie metadata is nil");
  item.ItemType = domain::kMediaItemTypeMovie;
  item.Casts = mapCastSources(result.Movie->Credits.Cast);
  mergeMovieMetadata(item, *result.Movie);
  return util::Ok();
}

// A film or video result fails here with the same text as a missing TV part, before the casts are
// replaced.
util::Status MediaMetaProcessor::fillTVMetadataResult(domain::MediaItem& item,
                                                      const mediameta::Metadata& result) const {
  if (item.UserID.empty()) item.UserID = userID_;
  if (result.Kind != mediameta::model::kMediaKindTV || !result.TV) return util::Fail("tv metadata is nil");
  item.Casts = mapCastSources(result.TV->Credits.Cast);
  mergeTVMetadata(item, *result.TV);
  return util::Ok();
}

// The searches and listings from here on touch no item and return the provider's result as it is;
// what they add is the user's context and language.
util::Result<std::vector<mediameta::tmdb::SearchCandidate>> MediaMetaProcessor::SearchMovieCandidates(
    const util::Context& ctx, const std::string& keyword, int year, const FetchOptions& options) const {
  return metaProvider_->SearchMovieCandidates(asUser(ctx), keyword, year, withTMDBLanguageOption(options));
}

util::Result<std::vector<mediameta::tmdb::SearchCandidate>> MediaMetaProcessor::SearchTVCandidates(
    const util::Context& ctx, const std::string& keyword, int year, const FetchOptions& options) const {
  return metaProvider_->SearchTVCandidates(asUser(ctx), keyword, year, withTMDBLanguageOption(options));
}

util::Result<std::vector<mediameta::tmdb::TVSeasonSummary>> MediaMetaProcessor::ListTVSeasons(
    const util::Context& ctx, const std::string& series_id, const FetchOptions& options) const {
  return metaProvider_->ListTVSeasons(asUser(ctx), series_id, withTMDBLanguageOption(options));
}

util::Result<std::vector<mediameta::tmdb::TVEpisodeSummary>> MediaMetaProcessor::ListTVSeasonEpisodes(
    const util::Context& ctx, const std::string& series_id, int season, const FetchOptions& options) const {
  return metaProvider_->ListTVSeasonEpisodes(asUser(ctx), series_id, season, withTMDBLanguageOption(options));
}

// Goes by the processor's user, not an item's, so it also works for searches, which have no item.
util::Context MediaMetaProcessor::asUser(const util::Context& ctx) const {
  return mediameta::metacontext::WithRequestingUser(ctx, userID_);
}

// Puts one option in front, in a new list: {a, b} becomes {language, a, b}, and the caller's list
// is left as it was.
FetchOptions MediaMetaProcessor::withTMDBLanguageOption(const FetchOptions& options) const {
  if (!settingsStore_) return options;
  auto [language, err] = settingsStore_->ResolveTMDBLanguage(userID_);
  // A failed lookup does not stop the metadata call: it is logged, and the language returned
  // beside the error is used.
  if (err) {
    logging::eventlog::Warn(domain::GetLogger(userID_, {"tmdb-language"}), "TMDB语言设置读取失败并使用默认值",
                            {"错误: " + err->message()});
  }
  FetchOptions out;
  out.reserve(options.size() + 1);
  // Comes first, so where options are applied in turn, a language the caller chose itself comes
  // after this one.
  out.push_back(mediameta::tmdb::WithLanguage(language));
  out.insert(out.end(), options.begin(), options.end());
  return out;
}

}  // namespace media::command

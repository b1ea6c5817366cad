/*
 * Turns a user's file-backed catalogue items into regression cases and describes their JSON form.
 * Export lists the items and hands each to exportItem, which rebuilds probe data from the stored
 * row, asks the metadata provider for its diagnosis and records input, diagnosis and stored values
 * side by side. The files themselves are not probed here; track lists are placeholders made from
 * counts. All cases and counters gather in one ExportResult, and the DescribeRecord overloads map
 * it to JSON keys.
 */
#include "media/diagnosis/exporter.h"

#include "media/mediametactx/parse_path.h"
#include "util/text.h"
#include "util/userpath.h"

namespace media::diagnosis {
namespace {
namespace exporter_cc {

// n must not be negative, since it is cast to size_t for the vector's length. Ids count from 1 and
// indexes from 0: n = 2 gives "1" at index 0 and "2" at index 1.
template <typename Track>
std::vector<Track> PlaceholderTracks(int64_t n) {
  std::vector<Track> tracks(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    tracks[k].TrackID = std::to_string(k + 1);
    tracks[k].Index = k;
  }
  return tracks;
}

// The values are matched to ExpectedMediaItem by position, so their order must follow the field
// order of the struct. Neighbours often share a type, and a swapped pair would still compile.
ExpectedMediaItem Expected(const domain::MediaItem& item) {
  return ExpectedMediaItem{item.ItemType,
                           item.Title,
                           item.OriginalTitle,
                           item.TmdbID,
                           item.ParentTmdbID,
                           item.TopTmdbID,
                           item.ProductionYear,
                           item.SeasonNumber,
                           item.EpisodeNumber,
                           item.SeasonEpisodeCount,
                           item.DurationSeconds,
                           item.ReleaseDate,
                           item.AirDate,
                           item.Language,
                           static_cast<int64_t>(item.AudioTracks.size()),
                           static_cast<int64_t>(item.Subtitles.size())};
}

}  // namespace exporter_cc
}  // namespace

std::string normalizeRelativePath(std::string_view path) {
  // Trimming comes first so that slashes behind leading blanks are found too: " //a/b.mkv "
  // becomes "a/b.mkv".
  std::string_view p = util::TrimSpace(path);
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return std::string(p);
}

std::string inferContainer(std::string_view relative_path) {
  // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  std::string_view name = relative_path.substr(relative_path.rfind('/') + 1);
  // Only the last element is searched, so a dot in a folder name does not count: "show.v1/ep"
  // gives "", while "show.v1/ep.MOV" gives "mp4".
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext = util::ToLower(name.substr(dot + 1));
  if (ext == "m4v" || ext == "mov") return "mp4";
  if (ext == "webm") return "mkv";
  return ext;
}

std::vector<mediaprobe::model::AudioInfo> buildReusableAudioTracks(int64_t n) {
  return exporter_cc::PlaceholderTracks<mediaprobe::model::AudioInfo>(n);
}

std::vector<mediaprobe::model::SubtitleInfo> buildReusableSubtitles(int64_t n) {
  return exporter_cc::PlaceholderTracks<mediaprobe::model::SubtitleInfo>(n);
}

mediaprobe::model::MediaInfo mediaInfoFromProbeSnapshot(const ProbeSnapshot& s) {
  mediaprobe::model::MediaInfo info;
  info.CanPlay = s.CanPlay;
  info.Reason = s.Reason;
  info.Container = s.Container;
  info.DurationSecond = s.DurationSecond;
  info.Width = s.Width;
  info.Height = s.Height;
  info.VideoCodec = s.VideoCodec;
  // The snapshot keeps only the number of tracks, so the lists have the right length, while fields
  // other than id and index stay at their defaults.
  info.AudioTracks = buildReusableAudioTracks(s.AudioTrackCount);
  info.Subtitles = buildReusableSubtitles(s.SubtitleCount);
  return info;
}

util::Result<ExportResult> Exporter::Export(const util::Context& ctx) const {
  auto items = store_->ListFileBackedMediaItems(userID_);
  if (!items) return util::Fail(items.error());
  ExportResult result;
  result.GeneratedAt = std::chrono::system_clock::now();
  // Counts every listed item before the loop. In a completed export it equals Exported plus
  // PreSearchFailed, because exportItem raises exactly one of the two for each item.
  result.Counts.Total = static_cast<int64_t>(items->size());
  for (const domain::MediaItem& item : *items) {
    // Checked before each item; once the context has ended, the cases gathered so far are dropped
    // and only the error is returned.
    if (auto err = ctx.Err()) return util::Fail(*err);
    exportItem(ctx, result, item);
  }
  return result;
}

void Exporter::exportItem(const util::Context& ctx, ExportResult& result, const domain::MediaItem& item) const {
  std::string relative = normalizeRelativePath(item.Path);
  auto full_path = util::BuildFullPath(item.UserID, relative);
  // A path that cannot be built is counted like a failed diagnosis, so one bad row does not stop
  // the export.
  if (!full_path) {
    ++result.Counts.PreSearchFailed;
    return;
  }
  // CanPlay stays true and the reason, size and video codec stay empty, since nothing here fills
  // them from the item.
  ProbeSnapshot probe;
  probe.Container = inferContainer(relative);
  probe.DurationSecond = item.DurationSeconds;
  probe.AudioTrackCount = static_cast<int64_t>(item.AudioTracks.size());
  probe.SubtitleCount = static_cast<int64_t>(item.Subtitles.size());
  util::Context parse_ctx = mediametactx::WithParsePath(ctx, item.UserID, *full_path);
  auto diagnosis = metaProvider_->DiagnosePreSearchByFile(parse_ctx, *full_path, mediaInfoFromProbeSnapshot(probe));
  if (!diagnosis) {
    ++result.Counts.PreSearchFailed;
    return;
  }
  ExportCase c;
  c.ID = "media-" + std::to_string(item.ID);
  c.SourceMediaID = item.ID;
  c.RelativePath = relative;
  c.FileSize = item.FileSize;
  // The same snapshot that was turned into the diagnosis input is stored, so the case shows what
  // the provider was given.
  c.Probe = probe;
  c.Parse = diagnosis->Parse;
  // Must follow the copy of Parse, which would otherwise overwrite it. The diagnosis ran on the
  // full path; the case carries the relative one.
  c.Parse.RawName = relative;
  c.SearchTitles = diagnosis->Titles;
  c.SearchStrategy = diagnosis->SearchStrategy;
  c.PreSearch = diagnosis->PreSearch;
  c.Expected = exporter_cc::Expected(item);
  // The only place that adds a case, with the counter raised next to it, so Exported matches the
  // length of Cases.
  result.Cases.push_back(std::move(c));
  ++result.Counts.Exported;
}

util::Record<ProbeSnapshot> DescribeRecord(util::TypeTag<ProbeSnapshot>) {
  using T = ProbeSnapshot;
  // The track counts are plain fields, so a file without subtitles shows 0 instead of lacking the
  // key.
  return util::Record<T>()
      .Field("canPlay", &T::CanPlay)
      .OmitEmpty("reason", &T::Reason)
      .OmitEmpty("container", &T::Container)
      .OmitEmpty("durationSecond", &T::DurationSecond)
      .OmitEmpty("width", &T::Width)
      .OmitEmpty("height", &T::Height)
      .OmitEmpty("videoCodec", &T::VideoCodec)
      .Field("audioTrackCount", &T::AudioTrackCount)
      .Field("subtitleCount", &T::SubtitleCount);
}

util::Record<ExpectedMediaItem> DescribeRecord(util::TypeTag<ExpectedMediaItem>) {
  using T = ExpectedMediaItem;
  // Type, title and track counts are kept even when empty; for the other keys, a missing one means
  // "" or 0 in the catalogue.
  return util::Record<T>()
      .Field("itemType", &T::ItemType)
      .Field("title", &T::Title)
      .OmitEmpty("originalTitle", &T::OriginalTitle)
      .OmitEmpty("tmdbId", &T::TmdbID)
      .OmitEmpty("parentTmdbId", &T::ParentTmdbID)
      .OmitEmpty("topTmdbId", &T::TopTmdbID)
      .OmitEmpty("productionYear", &T::ProductionYear)
      .OmitEmpty("seasonNumber", &T::SeasonNumber)
      .OmitEmpty("episodeNumber", &T::EpisodeNumber)
      .OmitEmpty("seasonEpisodeCount", &T::SeasonEpisodeCount)
      .OmitEmpty("durationSeconds", &T::DurationSeconds)
      .OmitEmpty("releaseDate", &T::ReleaseDate)
      .OmitEmpty("airDate", &T::AirDate)
      .OmitEmpty("language", &T::Language)
      .Field("audioTrackCount", &T::AudioTrackCount)
      .Field("subtitleCount", &T::SubtitleCount);
}

util::Record<ExportCase> DescribeRecord(util::TypeTag<ExportCase>) {
  using T = ExportCase;
  // An empty title list becomes null and keeps its key, unlike searchStrategy, whose key
  // disappears.
  return util::Record<T>()
      .Field("id", &T::ID)
      .Field("sourceMediaId", &T::SourceMediaID)
      .Field("relativePath", &T::RelativePath)
      .Field("fileSize", &T::FileSize)
      .Field("probe", &T::Probe)
      .Field("parse", &T::Parse)
      .NullWhenEmpty("searchTitles", &T::SearchTitles)
      .OmitEmpty("searchStrategy", &T::SearchStrategy)
      .Field("preSearch", &T::PreSearch)
      .Field("expected", &T::Expected)
      .Field("reason", &T::Reason);
}

util::Record<ExportCounts> DescribeRecord(util::TypeTag<ExportCounts>) {
  using T = ExportCounts;
  return util::Record<T>()
      .Field("total", &T::Total)
      .Field("exported", &T::Exported)
      .Field("preSearchFailed", &T::PreSearchFailed);
}

util::Record<ExportResult> DescribeRecord(util::TypeTag<ExportResult>) {
  using T = ExportResult;
  // The schema version and scope are constants with no field in ExportResult. The scope's type
  // list is fixed text, so it must be kept in step with what the store lists.
  return util::Record<T>()
      .Constant("schemaVersion", kExportSchemaVersion)
      .Field("generatedAt", &T::GeneratedAt)
      .Constant("scope", {{"itemTypes", {"Movie", "Episode", "Video"}}, {"pathMode", "relative"}})
      .Field("counts", &T::Counts)
      .Field("cases", &T::Cases);
}

}  // namespace media::diagnosis

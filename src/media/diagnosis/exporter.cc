#include "media/diagnosis/exporter.h"

#include "media/mediametactx/parse_path.h"
#include "util/text.h"
#include "util/userpath.h"

namespace media::diagnosis {
namespace {

template <typename T>
void PutOmitEmpty(util::Json& j, const char* key, const T& value) {
  if (value != T{}) j[key] = value;
}

template <typename Track>
std::vector<Track> PlaceholderTracks(int64_t n) {
  std::vector<Track> tracks(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    tracks[k].TrackID = std::to_string(k + 1);
    tracks[k].Index = k;
  }
  return tracks;
}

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

}  // namespace

std::string normalizeRelativePath(std::string_view path) {
  std::string_view p = util::TrimSpace(path);
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return std::string(p);
}

std::string inferContainer(std::string_view relative_path) {
  std::string_view name = relative_path.substr(relative_path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext = util::ToLower(name.substr(dot + 1));
  if (ext == "m4v" || ext == "mov") return "mp4";
  if (ext == "webm") return "mkv";
  return ext;
}

std::vector<mediaprobe::model::AudioInfo> buildReusableAudioTracks(int64_t n) {
  return PlaceholderTracks<mediaprobe::model::AudioInfo>(n);
}

std::vector<mediaprobe::model::SubtitleInfo> buildReusableSubtitles(int64_t n) {
  return PlaceholderTracks<mediaprobe::model::SubtitleInfo>(n);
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
  info.AudioTracks = buildReusableAudioTracks(s.AudioTrackCount);
  info.Subtitles = buildReusableSubtitles(s.SubtitleCount);
  return info;
}

util::Result<ExportResult> Exporter::Export(const util::Context& ctx) const {
  auto items = store_->ListFileBackedMediaItems(userID_);
  if (!items) return util::Fail(items.error());
  ExportResult result;
  result.GeneratedAt = std::chrono::system_clock::now();
  result.Counts.Total = static_cast<int64_t>(items->size());
  for (const domain::MediaItem& item : *items) {
    if (auto err = ctx.Err()) return util::Fail(*err);
    exportItem(ctx, result, item);
  }
  return result;
}

void Exporter::exportItem(const util::Context& ctx, ExportResult& result, const domain::MediaItem& item) const {
  std::string relative = normalizeRelativePath(item.Path);
  auto full_path = util::BuildFullPath(item.UserID, relative);
  if (!full_path) {
    ++result.Counts.PreSearchFailed;
    return;
  }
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
  c.Probe = probe;
  c.Parse = diagnosis->Parse;
  c.Parse.RawName = relative;
  c.SearchTitles = diagnosis->Titles;
  c.SearchStrategy = diagnosis->SearchStrategy;
  c.PreSearch = diagnosis->PreSearch;
  c.Expected = Expected(item);
  result.Cases.push_back(std::move(c));
  ++result.Counts.Exported;
}

void to_json(util::Json& j, const ProbeSnapshot& p) {
  j = util::Json::object();
  j["canPlay"] = p.CanPlay;
  PutOmitEmpty(j, "reason", p.Reason);
  PutOmitEmpty(j, "container", p.Container);
  PutOmitEmpty(j, "durationSecond", p.DurationSecond);
  PutOmitEmpty(j, "width", p.Width);
  PutOmitEmpty(j, "height", p.Height);
  PutOmitEmpty(j, "videoCodec", p.VideoCodec);
  j["audioTrackCount"] = p.AudioTrackCount;
  j["subtitleCount"] = p.SubtitleCount;
}

void to_json(util::Json& j, const ExpectedMediaItem& e) {
  j = util::Json::object();
  j["itemType"] = e.ItemType;
  j["title"] = e.Title;
  PutOmitEmpty(j, "originalTitle", e.OriginalTitle);
  PutOmitEmpty(j, "tmdbId", e.TmdbID);
  PutOmitEmpty(j, "parentTmdbId", e.ParentTmdbID);
  PutOmitEmpty(j, "topTmdbId", e.TopTmdbID);
  PutOmitEmpty(j, "productionYear", e.ProductionYear);
  PutOmitEmpty(j, "seasonNumber", e.SeasonNumber);
  PutOmitEmpty(j, "episodeNumber", e.EpisodeNumber);
  PutOmitEmpty(j, "seasonEpisodeCount", e.SeasonEpisodeCount);
  PutOmitEmpty(j, "durationSeconds", e.DurationSeconds);
  PutOmitEmpty(j, "releaseDate", e.ReleaseDate);
  PutOmitEmpty(j, "airDate", e.AirDate);
  PutOmitEmpty(j, "language", e.Language);
  j["audioTrackCount"] = e.AudioTrackCount;
  j["subtitleCount"] = e.SubtitleCount;
}

void to_json(util::Json& j, const ExportCase& c) {
  j = util::Json::object();
  j["id"] = c.ID;
  j["sourceMediaId"] = c.SourceMediaID;
  j["relativePath"] = c.RelativePath;
  j["fileSize"] = c.FileSize;
  j["probe"] = c.Probe;
  j["parse"] = c.Parse;
  j["searchTitles"] = c.SearchTitles.empty() ? util::Json(nullptr) : util::JsonArray(c.SearchTitles);
  PutOmitEmpty(j, "searchStrategy", c.SearchStrategy);
  j["preSearch"] = c.PreSearch;
  j["expected"] = c.Expected;
  j["reason"] = c.Reason;
}

void to_json(util::Json& j, const ExportResult& r) {
  j = util::Json::object();
  j["schemaVersion"] = kExportSchemaVersion;
  j["generatedAt"] = util::FormatRFC3339(r.GeneratedAt);
  util::Json scope = util::Json::object();
  scope["itemTypes"] = util::Json::array({"Movie", "Episode", "Video"});
  scope["pathMode"] = "relative";
  j["scope"] = std::move(scope);
  util::Json counts = util::Json::object();
  counts["total"] = r.Counts.Total;
  counts["exported"] = r.Counts.Exported;
  counts["preSearchFailed"] = r.Counts.PreSearchFailed;
  j["counts"] = std::move(counts);
  j["cases"] = util::JsonArray(r.Cases);
}

}  // namespace media::diagnosis

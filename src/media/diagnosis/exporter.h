#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/domain/media_item.h"
#include "mediameta/diagnosis.h"
#include "mediameta/metadata.h"
#include "mediaprobe/model/media_info.h"
#include "util/context.h"
#include "util/error.h"
#include "util/json.h"
#include "util/json_record.h"
#include "util/timefmt.h"

namespace media::diagnosis {

inline constexpr char kExportSchemaVersion[] = "media-scrape-regression-cases.v1";

// The user's live films, episodes and plain videos with a path, by id.
class mediaItemStore {
 public:
  virtual ~mediaItemStore() = default;
  virtual util::Result<std::vector<domain::MediaItem>> ListFileBackedMediaItems(const std::string& user_id) const = 0;
};

// The parse and pre-search verdict of the matching side, without TMDB.
class mediaMetaProvider {
 public:
  virtual ~mediaMetaProvider() = default;
  virtual util::Result<mediameta::PreSearchDiagnosis> DiagnosePreSearchByFile(
      const util::Context& ctx, const std::string& path, const mediaprobe::model::MediaInfo& media) const = 0;
};

// The probe facts a catalogue row keeps.
struct ProbeSnapshot {
  bool CanPlay = true;
  std::string Reason;
  std::string Container;
  int64_t DurationSecond = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  std::string VideoCodec;
  int64_t AudioTrackCount = 0;
  int64_t SubtitleCount = 0;
};

// What the catalogue holds for the item today.
struct ExpectedMediaItem {
  std::string ItemType;
  std::string Title;
  std::string OriginalTitle;
  std::string TmdbID;
  std::string ParentTmdbID;
  std::string TopTmdbID;
  int64_t ProductionYear = 0;
  int64_t SeasonNumber = 0;
  int64_t EpisodeNumber = 0;
  int64_t SeasonEpisodeCount = 0;
  int64_t DurationSeconds = 0;
  std::string ReleaseDate;
  std::string AirDate;
  std::string Language;
  int64_t AudioTrackCount = 0;
  int64_t SubtitleCount = 0;
};

// One file: its facts, how the scraper reads it now, and the stored result.
struct ExportCase {
  std::string ID;
  uint64_t SourceMediaID = 0;
  std::string RelativePath;
  int64_t FileSize = 0;
  ProbeSnapshot Probe;
  mediameta::ParseInfo Parse;
  std::vector<std::string> SearchTitles;  // null when empty
  std::string SearchStrategy;
  mediameta::SearchDecision PreSearch;
  ExpectedMediaItem Expected;
  std::string Reason;
};

struct ExportCounts {
  int64_t Total = 0;
  int64_t Exported = 0;
  int64_t PreSearchFailed = 0;
};

// The regression-case document of one user.
struct ExportResult {
  util::SysTime GeneratedAt{};
  ExportCounts Counts;
  std::vector<ExportCase> Cases;
};

// Builds the regression cases of one user's file-backed items in memory.
class Exporter {
 public:
  Exporter(std::string user_id, std::shared_ptr<const mediaItemStore> store,
           std::shared_ptr<const mediaMetaProvider> meta_provider)
      : userID_(std::move(user_id)), store_(std::move(store)), metaProvider_(std::move(meta_provider)) {}

  // An item whose diagnosis fails is only counted; the context's end stops
  // the export with its error.
  util::Result<ExportResult> Export(const util::Context& ctx) const;

 private:
  void exportItem(const util::Context& ctx, ExportResult& result, const domain::MediaItem& item) const;

  std::string userID_;
  std::shared_ptr<const mediaItemStore> store_;
  std::shared_ptr<const mediaMetaProvider> metaProvider_;
};

// Trimmed, without leading "/".
std::string normalizeRelativePath(std::string_view path);
// The lower-case extension of the last element, with m4v and mov as mp4
// and webm as mkv; "" without one.
std::string inferContainer(std::string_view relative_path);
mediaprobe::model::MediaInfo mediaInfoFromProbeSnapshot(const ProbeSnapshot& snapshot);
// n placeholder tracks numbered 1 to n.
std::vector<mediaprobe::model::AudioInfo> buildReusableAudioTracks(int64_t n);
std::vector<mediaprobe::model::SubtitleInfo> buildReusableSubtitles(int64_t n);

util::Record<ProbeSnapshot> DescribeRecord(util::TypeTag<ProbeSnapshot>);
util::Record<ExpectedMediaItem> DescribeRecord(util::TypeTag<ExpectedMediaItem>);
util::Record<ExportCase> DescribeRecord(util::TypeTag<ExportCase>);
util::Record<ExportCounts> DescribeRecord(util::TypeTag<ExportCounts>);
util::Record<ExportResult> DescribeRecord(util::TypeTag<ExportResult>);

}  // namespace media::diagnosis

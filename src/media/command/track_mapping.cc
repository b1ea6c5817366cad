/*
 * Turns what the prober found in a video file into the track lists of a catalogue item.
 * mergeVideoMetadata fills in type, duration, video and audio tracks, then hands over to
 * mergeVideoSubtitles, which can also run alone when only the subtitles are wanted. The map
 * functions turn each prober record into one domain record, in the same order. Embedded and
 * external subtitles meet in one list, and dedupeSubtitles cuts it down to one record per id
 * before it replaces the item's own.
 */
#include "media/command/track_mapping.h"

#include <fcntl.h>

#include <cstring>
#include <set>

#include "media/domain/media_item_type.h"
#include "mediaprobe/external_subtitles.h"
#include "mediaprobe/subtitle/display_title.h"
#include "util/home_fd.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace media::command {

util::Status mergeVideoMetadata(domain::MediaItem& item, const mediaprobe::model::MediaInfo& info) {
  // An unplayable file counts as success and leaves the item as it was, tracks of an earlier probe
  // included.
  if (!info.CanPlay) return util::Ok();
  if (item.ItemType.empty()) item.ItemType = domain::kMediaItemTypeVideo;
  // The probe only fills a gap: an item at 0 takes a probed 5400, while an item already at 5400
  // keeps it when the probe says 5390.
  if (info.DurationSecond > 0 && item.DurationSeconds < 1) item.DurationSeconds = info.DurationSecond;
  // Both lists are replaced whole, so streams gone from the file disappear. This happens before
  // the folder is opened: if the subtitles then fail, the item holds new video and audio tracks
  // beside its old subtitles.
  item.VideoTracks = mapEmbeddedVideos(info.VideoTracks);
  item.AudioTracks = mapEmbeddedAudios(info.AudioTracks);
  return mergeVideoSubtitles(item, info);
}

util::Status mergeVideoSubtitles(domain::MediaItem& item, const mediaprobe::model::MediaInfo& info) {
  std::vector<domain::MediaSubtitleInfo> subtitles = mapEmbeddedSubtitles(info.Subtitles);
  // The folder is opened once from the home; the listing and every
  // subtitle read go through that descriptor.
  auto folder = util::OpenInUserHome(item.UserID, util::DirPath(item.Path), O_RDONLY | O_DIRECTORY);
  if (!folder) return util::Fail(std::string("open video folder: ") + std::strerror(folder.error()));
  auto scanned = mediaprobe::ScanExternalSubtitles(folder->get(), util::BasePath(item.Path));
  if (!scanned) return util::Fail(scanned.error());
  // External records go behind the embedded ones, since dedupeSubtitles keeps the list's order and
  // the first record of an id.
  for (auto& external : mapExternalSubtitles(item.Path, *scanned)) subtitles.push_back(std::move(external));
  item.Subtitles = dedupeSubtitles(std::move(subtitles));
  return util::Ok();
}

std::vector<domain::MediaVideoInfo> mapEmbeddedVideos(const std::vector<mediaprobe::model::VideoInfo>& tracks) {
  std::vector<domain::MediaVideoInfo> out;
  out.reserve(tracks.size());
  for (const auto& t : tracks) {
    out.push_back(domain::NewEmbeddedVideoInfo(static_cast<int>(t.Index), t.TrackID, t.Format, t.Profile, t.Width,
                                               t.Height, t.Bitrate, t.FrameRate, t.ColorDepth, t.DynamicRange));
  }
  return out;
}

std::vector<domain::MediaAudioInfo> mapEmbeddedAudios(const std::vector<mediaprobe::model::AudioInfo>& tracks) {
  std::vector<domain::MediaAudioInfo> out;
  out.reserve(tracks.size());
  for (const auto& t : tracks) {
    out.push_back(domain::NewEmbeddedAudioInfo(static_cast<int>(t.Index), t.TrackID, t.Format, t.Language, t.Title));
  }
  return out;
}

std::vector<domain::MediaSubtitleInfo> mapEmbeddedSubtitles(
    const std::vector<mediaprobe::model::SubtitleInfo>& tracks) {
  std::vector<domain::MediaSubtitleInfo> out;
  out.reserve(tracks.size());
  for (const auto& t : tracks) {
    out.push_back(domain::NewEmbeddedSubtitleInfo(static_cast<int>(t.Index), t.TrackID, t.Format, t.Language, t.Title));
  }
  return out;
}

std::vector<domain::MediaSubtitleInfo> mapExternalSubtitles(
    const std::string& video_path, const std::vector<mediaprobe::model::SubtitleScanResult>& results) {
  std::vector<domain::MediaSubtitleInfo> out;
  out.reserve(results.size());
  const std::string dir = util::DirPath(video_path);
  for (const auto& r : results) {
    // This is the catalogue path, not one on disk: for /shows/a.mkv and a.en.srt it is
    // /shows/a.en.srt.
    std::string path = util::JoinPath({dir, r.FileName});
    std::string title(util::TrimSpace(r.Title));
    std::string label = mediaprobe::subtitle::BuildDisplayTitle(r);
    // Without a label, or when ShouldReplaceTitle declines, the trimmed title from the scan stays,
    // even if it is empty.
    if (!label.empty() && mediaprobe::subtitle::ShouldReplaceTitle(title, label)) title = label;
    out.push_back(domain::NewExternalSubtitleInfo(path, r.Format, r.Language, title));
  }
  return out;
}

std::vector<domain::MediaSubtitleInfo> dedupeSubtitles(std::vector<domain::MediaSubtitleInfo> subtitles) {
  std::vector<domain::MediaSubtitleInfo> out;
  std::set<std::string> seen;
  for (auto& s : subtitles) {
    // Ids a, empty, b, a come out as a, b. The set holds its own copy of each id, so moving the
    // record out afterwards does not disturb later checks.
    if (s.ID.empty() || !seen.insert(s.ID).second) continue;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace media::command

#pragma once

#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "media/domain/tracks.h"
#include "mediaprobe/model/media_info.h"
#include "mediaprobe/model/subtitle_scan_result.h"
#include "util/error.h"

namespace media::command {

// Copies what the prober found in a file, and the subtitle files beside it,
// into a catalogue item. Tracks get ids that user states refer to:
// "embedded:<stream index>" and "external:<catalogue path>".

// Duration (unless the item has one), tracks and subtitles of a playable
// file; nothing for a file that cannot be played. Fails only when the
// video's folder cannot be listed.
util::Status mergeVideoMetadata(domain::MediaItem& item, const mediaprobe::model::MediaInfo& info);
// Embedded subtitles, then the subtitle files beside the video (its folder
// opened from the item's user's home), each id once.
util::Status mergeVideoSubtitles(domain::MediaItem& item, const mediaprobe::model::MediaInfo& info);

std::vector<domain::MediaVideoInfo> mapEmbeddedVideos(const std::vector<mediaprobe::model::VideoInfo>& tracks);
std::vector<domain::MediaAudioInfo> mapEmbeddedAudios(const std::vector<mediaprobe::model::AudioInfo>& tracks);
std::vector<domain::MediaSubtitleInfo> mapEmbeddedSubtitles(const std::vector<mediaprobe::model::SubtitleInfo>& tracks);
// Paths are the video's catalogue folder joined with each file name.
std::vector<domain::MediaSubtitleInfo> mapExternalSubtitles(
    const std::string& video_path, const std::vector<mediaprobe::model::SubtitleScanResult>& results);
// The first record of each id, in order; records without an id are dropped.
std::vector<domain::MediaSubtitleInfo> dedupeSubtitles(std::vector<domain::MediaSubtitleInfo> subtitles);

}  // namespace media::command

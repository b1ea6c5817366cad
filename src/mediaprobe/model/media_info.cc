#include "mediaprobe/model/media_info.h"

#include "mediaprobe/model/json_fields.h"

namespace mediaprobe::model {

using internal::PutIfSet;

void to_json(util::Json& j, const VideoInfo& v) {
  j = util::Json::object();
  PutIfSet(j, "trackId", v.TrackID);
  PutIfSet(j, "index", v.Index);
  PutIfSet(j, "format", v.Format);
  PutIfSet(j, "profile", v.Profile);
  PutIfSet(j, "width", v.Width);
  PutIfSet(j, "height", v.Height);
  PutIfSet(j, "bitrate", v.Bitrate);
  PutIfSet(j, "frameRate", v.FrameRate);
  PutIfSet(j, "colorDepth", v.ColorDepth);
  PutIfSet(j, "dynamicRange", v.DynamicRange);
}

void to_json(util::Json& j, const AudioInfo& v) {
  j = util::Json::object();
  PutIfSet(j, "trackId", v.TrackID);
  PutIfSet(j, "index", v.Index);
  PutIfSet(j, "format", v.Format);
  PutIfSet(j, "language", v.Language);
  PutIfSet(j, "title", v.Title);
}

void to_json(util::Json& j, const SubtitleInfo& v) {
  j = util::Json::object();
  PutIfSet(j, "trackId", v.TrackID);
  PutIfSet(j, "index", v.Index);
  PutIfSet(j, "format", v.Format);
  PutIfSet(j, "language", v.Language);
  PutIfSet(j, "title", v.Title);
  j["isDefault"] = v.IsDefault;
  j["isForced"] = v.IsForced;
  j["isExternal"] = v.IsExternal;
}

void to_json(util::Json& j, const MediaInfo& v) {
  j = util::Json::object();
  j["canPlay"] = v.CanPlay;
  PutIfSet(j, "container", v.Container);
  PutIfSet(j, "durationSecond", v.DurationSecond);
  PutIfSet(j, "width", v.Width);
  PutIfSet(j, "height", v.Height);
  PutIfSet(j, "videoCodec", v.VideoCodec);
  PutIfSet(j, "videoTracks", v.VideoTracks);
  PutIfSet(j, "audioTracks", v.AudioTracks);
  PutIfSet(j, "subtitles", v.Subtitles);
  PutIfSet(j, "reason", v.Reason);
}

}  // namespace mediaprobe::model

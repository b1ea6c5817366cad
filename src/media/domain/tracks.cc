/*
 * Builds the track records of a media item and describes their JSON. The makers derive the id from
 * the stream index or the file path, set the source to match, and trim the texts they are given.
 * Languages pass through one normalizer, so the codes of audio and subtitle tracks can be
 * compared.
 */
#include "media/domain/tracks.h"

#include <fmt/format.h>

#include "mediaprobe/lang/language_code.h"
#include "util/text.h"

namespace media::domain {
// Video, audio and subtitle tracks share this form, so the index must count over the whole file: a
// video and an audio track both numbered 0 would get the same id. User states refer to these ids,
// so changing the form would detach them.
std::string BuildEmbeddedTrackID(int index) { return fmt::format("embedded:{}", index); }

// The path " /m/a.srt " gives "external:/m/a.srt". A subtitle file that is moved or renamed
// therefore gets a new id.
std::string BuildExternalSubtitleTrackID(std::string_view path) { return "external:" + util::TrimmedCopy(path); }

MediaVideoInfo NewEmbeddedVideoInfo(int index, std::string_view track_id, std::string_view format,
                                    std::string_view profile, int64_t width, int64_t height, int64_t bitrate,
                                    double frame_rate, int64_t color_depth, std::string_view dynamic_range) {
  MediaVideoInfo v;
  v.ID = BuildEmbeddedTrackID(index);
  // The container's own id is kept for information beside ID; it plays no part in building it.
  v.TrackID = util::TrimmedCopy(track_id);
  v.Source = kMediaTrackSourceEmbedded;
  v.Format = util::TrimmedCopy(format);
  v.Profile = util::TrimmedCopy(profile);
  v.Width = width;
  v.Height = height;
  v.Bitrate = bitrate;
  v.FrameRate = frame_rate;
  v.ColorDepth = color_depth;
  v.DynamicRange = util::TrimmedCopy(dynamic_range);
  return v;
}

MediaAudioInfo NewEmbeddedAudioInfo(int index, std::string_view track_id, std::string_view format,
                                    std::string_view language, std::string_view title) {
  MediaAudioInfo a;
  a.ID = BuildEmbeddedTrackID(index);
  a.TrackID = util::TrimmedCopy(track_id);
  a.Source = kMediaTrackSourceEmbedded;
  a.Format = util::TrimmedCopy(format);
  a.Language = mediaprobe::lang::NormalizeLanguageCode(language);
  a.Title = util::TrimmedCopy(title);
  return a;
}

// Path stays empty for an embedded stream, so its JSON has no path key.
MediaSubtitleInfo NewEmbeddedSubtitleInfo(int index, std::string_view track_id, std::string_view format,
                                          std::string_view language, std::string_view title) {
  MediaSubtitleInfo s;
  s.ID = BuildEmbeddedTrackID(index);
  s.TrackID = util::TrimmedCopy(track_id);
  s.Source = kMediaTrackSourceEmbedded;
  s.Format = util::TrimmedCopy(format);
  s.Language = mediaprobe::lang::NormalizeLanguageCode(language);
  s.Title = util::TrimmedCopy(title);
  return s;
}

MediaSubtitleInfo NewExternalSubtitleInfo(std::string_view path, std::string_view format, std::string_view language,
                                          std::string_view title) {
  MediaSubtitleInfo s;
  // Path is trimmed first and the id is built from the result, so the two name the same file.
  // TrackID stays empty, as no container numbers this track.
  s.Path = util::TrimmedCopy(path);
  s.ID = BuildExternalSubtitleTrackID(s.Path);
  s.Source = kMediaTrackSourceExternal;
  s.Format = util::TrimmedCopy(format);
  s.Language = mediaprobe::lang::NormalizeLanguageCode(language);
  s.Title = util::TrimmedCopy(title);
  return s;
}

// Sizes, rates and the dynamic range are sent even when 0 or empty, while the descriptive texts
// are left out. Stored tracks use these keys too, so a renamed key would no longer match the data
// already written.
util::Record<MediaVideoInfo> DescribeRecord(util::TypeTag<MediaVideoInfo>) {
  using T = MediaVideoInfo;
  return util::Record<T>()
      .Field("id", &T::ID)
      .OmitEmpty("trackId", &T::TrackID)
      .Field("source", &T::Source)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("profile", &T::Profile)
      .Field("width", &T::Width)
      .Field("height", &T::Height)
      .Field("bitrate", &T::Bitrate)
      .Field("frameRate", &T::FrameRate)
      .Field("colorDepth", &T::ColorDepth)
      .Field("dynamicRange", &T::DynamicRange);
}

util::Record<MediaAudioInfo> DescribeRecord(util::TypeTag<MediaAudioInfo>) {
  using T = MediaAudioInfo;
  return util::Record<T>()
      .Field("id", &T::ID)
      .OmitEmpty("trackId", &T::TrackID)
      .Field("source", &T::Source)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("title", &T::Title);
}

util::Record<MediaSubtitleInfo> DescribeRecord(util::TypeTag<MediaSubtitleInfo>) {
  using T = MediaSubtitleInfo;
  return util::Record<T>()
      .Field("id", &T::ID)
      .OmitEmpty("trackId", &T::TrackID)
      .Field("source", &T::Source)
      .OmitEmpty("path", &T::Path)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("title", &T::Title);
}

}  // namespace media::domain

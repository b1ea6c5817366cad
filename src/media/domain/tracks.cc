#include "media/domain/tracks.h"

#include <fmt/format.h>

#include "media/domain/json_omit.h"
#include "mediaprobe/lang/language_code.h"
#include "util/text.h"

namespace media::domain {
namespace {

using internal::WriteOmitEmpty;

std::string Trimmed(std::string_view s) { return std::string(util::TrimSpace(s)); }

const util::JsonField<MediaVideoInfo> kMediaVideoInfoFields[] = {
    {"id", &MediaVideoInfo::ID},
    {"trackId", &MediaVideoInfo::TrackID},
    {"source", &MediaVideoInfo::Source},
    {"format", &MediaVideoInfo::Format},
    {"profile", &MediaVideoInfo::Profile},
    {"width", &MediaVideoInfo::Width},
    {"height", &MediaVideoInfo::Height},
    {"bitrate", &MediaVideoInfo::Bitrate},
    {"frameRate", &MediaVideoInfo::FrameRate},
    {"colorDepth", &MediaVideoInfo::ColorDepth},
    {"dynamicRange", &MediaVideoInfo::DynamicRange},
};

const util::JsonField<MediaAudioInfo> kMediaAudioInfoFields[] = {
    {"id", &MediaAudioInfo::ID},
    {"trackId", &MediaAudioInfo::TrackID},
    {"source", &MediaAudioInfo::Source},
    {"format", &MediaAudioInfo::Format},
    {"language", &MediaAudioInfo::Language},
    {"title", &MediaAudioInfo::Title},
};

const util::JsonField<MediaSubtitleInfo> kMediaSubtitleInfoFields[] = {
    {"id", &MediaSubtitleInfo::ID},
    {"trackId", &MediaSubtitleInfo::TrackID},
    {"source", &MediaSubtitleInfo::Source},
    {"path", &MediaSubtitleInfo::Path},
    {"format", &MediaSubtitleInfo::Format},
    {"language", &MediaSubtitleInfo::Language},
    {"title", &MediaSubtitleInfo::Title},
};

}  // namespace

std::string BuildEmbeddedTrackID(int index) { return fmt::format("embedded:{}", index); }

std::string BuildExternalSubtitleTrackID(std::string_view path) { return "external:" + Trimmed(path); }

MediaVideoInfo NewEmbeddedVideoInfo(int index, std::string_view track_id, std::string_view format,
                                    std::string_view profile, int64_t width, int64_t height, int64_t bitrate,
                                    double frame_rate, int64_t color_depth, std::string_view dynamic_range) {
  MediaVideoInfo v;
  v.ID = BuildEmbeddedTrackID(index);
  v.TrackID = Trimmed(track_id);
  v.Source = kMediaTrackSourceEmbedded;
  v.Format = Trimmed(format);
  v.Profile = Trimmed(profile);
  v.Width = width;
  v.Height = height;
  v.Bitrate = bitrate;
  v.FrameRate = frame_rate;
  v.ColorDepth = color_depth;
  v.DynamicRange = Trimmed(dynamic_range);
  return v;
}

MediaAudioInfo NewEmbeddedAudioInfo(int index, std::string_view track_id, std::string_view format,
                                    std::string_view language, std::string_view title) {
  MediaAudioInfo a;
  a.ID = BuildEmbeddedTrackID(index);
  a.TrackID = Trimmed(track_id);
  a.Source = kMediaTrackSourceEmbedded;
  a.Format = Trimmed(format);
  a.Language = mediaprobe::lang::NormalizeLanguageCode(language);
  a.Title = Trimmed(title);
  return a;
}

MediaSubtitleInfo NewEmbeddedSubtitleInfo(int index, std::string_view track_id, std::string_view format,
                                          std::string_view language, std::string_view title) {
  MediaSubtitleInfo s;
  s.ID = BuildEmbeddedTrackID(index);
  s.TrackID = Trimmed(track_id);
  s.Source = kMediaTrackSourceEmbedded;
  s.Format = Trimmed(format);
  s.Language = mediaprobe::lang::NormalizeLanguageCode(language);
  s.Title = Trimmed(title);
  return s;
}

MediaSubtitleInfo NewExternalSubtitleInfo(std::string_view path, std::string_view format, std::string_view language,
                                          std::string_view title) {
  MediaSubtitleInfo s;
  s.Path = Trimmed(path);
  s.ID = BuildExternalSubtitleTrackID(s.Path);
  s.Source = kMediaTrackSourceExternal;
  s.Format = Trimmed(format);
  s.Language = mediaprobe::lang::NormalizeLanguageCode(language);
  s.Title = Trimmed(title);
  return s;
}

void WriteJson(util::JsonWriter& w, const MediaVideoInfo& v) {
  w.BeginObject();
  w.Field("id", v.ID);
  WriteOmitEmpty(w, "trackId", v.TrackID);
  w.Field("source", v.Source);
  WriteOmitEmpty(w, "format", v.Format);
  WriteOmitEmpty(w, "profile", v.Profile);
  w.Field("width", v.Width);
  w.Field("height", v.Height);
  w.Field("bitrate", v.Bitrate);
  w.Field("frameRate", v.FrameRate);
  w.Field("colorDepth", v.ColorDepth);
  w.Field("dynamicRange", v.DynamicRange);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const MediaAudioInfo& a) {
  w.BeginObject();
  w.Field("id", a.ID);
  WriteOmitEmpty(w, "trackId", a.TrackID);
  w.Field("source", a.Source);
  WriteOmitEmpty(w, "format", a.Format);
  WriteOmitEmpty(w, "language", a.Language);
  WriteOmitEmpty(w, "title", a.Title);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const MediaSubtitleInfo& s) {
  w.BeginObject();
  w.Field("id", s.ID);
  WriteOmitEmpty(w, "trackId", s.TrackID);
  w.Field("source", s.Source);
  WriteOmitEmpty(w, "path", s.Path);
  WriteOmitEmpty(w, "format", s.Format);
  WriteOmitEmpty(w, "language", s.Language);
  WriteOmitEmpty(w, "title", s.Title);
  w.EndObject();
}

void to_json(util::Json& j, const MediaVideoInfo& v) { j = util::WrittenJson(v); }
void to_json(util::Json& j, const MediaAudioInfo& a) { j = util::WrittenJson(a); }
void to_json(util::Json& j, const MediaSubtitleInfo& s) { j = util::WrittenJson(s); }

std::span<const util::JsonField<MediaVideoInfo>> MediaVideoInfoFields() { return kMediaVideoInfoFields; }

void from_json(const util::Json& j, MediaVideoInfo& v) { util::GetJsonFields(j, MediaVideoInfoFields(), v); }

std::span<const util::JsonField<MediaAudioInfo>> MediaAudioInfoFields() { return kMediaAudioInfoFields; }

void from_json(const util::Json& j, MediaAudioInfo& a) { util::GetJsonFields(j, MediaAudioInfoFields(), a); }

std::span<const util::JsonField<MediaSubtitleInfo>> MediaSubtitleInfoFields() { return kMediaSubtitleInfoFields; }

void from_json(const util::Json& j, MediaSubtitleInfo& s) { util::GetJsonFields(j, MediaSubtitleInfoFields(), s); }

}  // namespace media::domain

#include "media/domain/cast_info.h"

#include "media/domain/json_omit.h"

namespace media::domain {

using internal::WriteOmitEmpty;

namespace {

const util::JsonField<MediaCastInfo> kMediaCastInfoFields[] = {
    {"tmdbId", &MediaCastInfo::TmdbID},
    {"creditId", &MediaCastInfo::CreditID},
    {"name", &MediaCastInfo::Name},
    {"originalName", &MediaCastInfo::OriginalName},
    {"gender", &MediaCastInfo::Gender},
    {"knownForDepartment", &MediaCastInfo::KnownForDepartment},
    {"profileUrl", &MediaCastInfo::ProfileURL},
    {"popularity", &MediaCastInfo::Popularity},
    {"character", &MediaCastInfo::Character},
    {"order", &MediaCastInfo::Order},
};

}  // namespace

void WriteJson(util::JsonWriter& w, const MediaCastInfo& c) {
  w.BeginObject();
  WriteOmitEmpty(w, "tmdbId", c.TmdbID);
  WriteOmitEmpty(w, "creditId", c.CreditID);
  WriteOmitEmpty(w, "name", c.Name);
  WriteOmitEmpty(w, "originalName", c.OriginalName);
  WriteOmitEmpty(w, "gender", c.Gender);
  WriteOmitEmpty(w, "knownForDepartment", c.KnownForDepartment);
  WriteOmitEmpty(w, "profileUrl", c.ProfileURL);
  WriteOmitEmpty(w, "popularity", c.Popularity);
  WriteOmitEmpty(w, "character", c.Character);
  WriteOmitEmpty(w, "order", c.Order);
  w.EndObject();
}

void to_json(util::Json& j, const MediaCastInfo& c) { j = util::WrittenJson(c); }

std::span<const util::JsonField<MediaCastInfo>> MediaCastInfoFields() { return kMediaCastInfoFields; }

void from_json(const util::Json& j, MediaCastInfo& c) { util::GetJsonFields(j, MediaCastInfoFields(), c); }

}  // namespace media::domain

#include "media/domain/cast_info.h"

#include "media/domain/json_omit.h"

namespace media::domain {

using internal::GetIfPresent;
using internal::WriteOmitEmpty;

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

void from_json(const util::Json& j, MediaCastInfo& c) {
  GetIfPresent(j, "tmdbId", c.TmdbID);
  GetIfPresent(j, "creditId", c.CreditID);
  GetIfPresent(j, "name", c.Name);
  GetIfPresent(j, "originalName", c.OriginalName);
  GetIfPresent(j, "gender", c.Gender);
  GetIfPresent(j, "knownForDepartment", c.KnownForDepartment);
  GetIfPresent(j, "profileUrl", c.ProfileURL);
  GetIfPresent(j, "popularity", c.Popularity);
  GetIfPresent(j, "character", c.Character);
  GetIfPresent(j, "order", c.Order);
}

}  // namespace media::domain

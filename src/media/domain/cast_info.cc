#include "media/domain/cast_info.h"

#include "media/domain/json_omit.h"

namespace media::domain {

using internal::GetIfPresent;
using internal::PutOmitEmpty;

void to_json(util::Json& j, const MediaCastInfo& c) {
  j = util::Json::object();
  PutOmitEmpty(j, "tmdbId", c.TmdbID);
  PutOmitEmpty(j, "creditId", c.CreditID);
  PutOmitEmpty(j, "name", c.Name);
  PutOmitEmpty(j, "originalName", c.OriginalName);
  PutOmitEmpty(j, "gender", c.Gender);
  PutOmitEmpty(j, "knownForDepartment", c.KnownForDepartment);
  PutOmitEmpty(j, "profileUrl", c.ProfileURL);
  PutOmitEmpty(j, "popularity", c.Popularity);
  PutOmitEmpty(j, "character", c.Character);
  PutOmitEmpty(j, "order", c.Order);
}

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

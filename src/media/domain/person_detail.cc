#include "media/domain/person_detail.h"

#include "media/domain/json_omit.h"

namespace media::domain {

using internal::PutOmitEmpty;

void to_json(util::Json& j, const MediaPersonDetail& p) {
  j = util::Json::object();
  PutOmitEmpty(j, "tmdbId", p.TmdbID);
  PutOmitEmpty(j, "name", p.Name);
  PutOmitEmpty(j, "originalName", p.OriginalName);
  PutOmitEmpty(j, "alsoKnownAs", p.AlsoKnownAs);
  PutOmitEmpty(j, "gender", p.Gender);
  PutOmitEmpty(j, "knownForDepartment", p.KnownForDepartment);
  PutOmitEmpty(j, "profileUrl", p.ProfileURL);
  PutOmitEmpty(j, "popularity", p.Popularity);
  PutOmitEmpty(j, "biography", p.Biography);
  PutOmitEmpty(j, "birthday", p.Birthday);
  PutOmitEmpty(j, "deathday", p.Deathday);
  PutOmitEmpty(j, "placeOfBirth", p.PlaceOfBirth);
  PutOmitEmpty(j, "imdbId", p.IMDbID);
  PutOmitEmpty(j, "homepage", p.Homepage);
  j["adult"] = p.Adult;
}

}  // namespace media::domain

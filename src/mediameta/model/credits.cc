#include "mediameta/model/credits.h"

#include "mediameta/model/json_omit.h"

namespace mediameta::model {
namespace {

void PutCredit(util::Json& j, const CreditInfo& c) {
  PutOmitEmpty(j, "tmdbId", c.TMDBID);
  PutOmitEmpty(j, "creditId", c.CreditID);
  PutOmitEmpty(j, "name", c.Name);
  PutOmitEmpty(j, "originalName", c.OriginalName);
  PutOmitEmpty(j, "gender", c.Gender);
  PutOmitEmpty(j, "knownForDepartment", c.KnownForDepartment);
  PutOmitEmpty(j, "profileUrl", c.ProfileURL);
  PutOmitEmpty(j, "popularity", c.Popularity);
}

}  // namespace

void to_json(util::Json& j, const CastInfo& cast) {
  j = util::Json::object();
  PutCredit(j, cast);
  PutOmitEmpty(j, "character", cast.Character);
  PutOmitEmpty(j, "order", cast.Order);
}

void to_json(util::Json& j, const CrewInfo& crew) {
  j = util::Json::object();
  PutCredit(j, crew);
  PutOmitEmpty(j, "department", crew.Department);
  PutOmitEmpty(j, "job", crew.Job);
}

void to_json(util::Json& j, const CreditsInfo& credits) {
  j = util::Json::object();
  PutOmitEmpty(j, "cast", credits.Cast);
  PutOmitEmpty(j, "crew", credits.Crew);
}

}  // namespace mediameta::model

#include "mediameta/metadata.h"

#include "mediameta/model/json_omit.h"

namespace mediameta {

using model::PutOmitEmpty;

void to_json(util::Json& j, const ScoreReason& r) { j = util::Json{{"name", r.Name}, {"score", r.Score}}; }

void to_json(util::Json& j, const ParseInfo& p) {
  j = static_cast<const model::ParseInfoCore&>(p);
  PutOmitEmpty(j, "rawName", p.RawName);
}

void to_json(util::Json& j, const SearchDecision& d) {
  j = util::Json{{"score", d.Score}, {"threshold", d.Threshold}, {"shouldSearch", d.ShouldSearch}};
  PutOmitEmpty(j, "reasons", d.Reasons);
}

void to_json(util::Json& j, const CandidatePreview& c) {
  j = util::Json::object();
  PutOmitEmpty(j, "id", c.ID);
  PutOmitEmpty(j, "title", c.Title);
  PutOmitEmpty(j, "originalTitle", c.OriginalTitle);
  j["score"] = c.Score;
  j["rank"] = c.Rank;
  PutOmitEmpty(j, "year", c.Year);
  PutOmitEmpty(j, "durationSecond", c.DurationSecond);
  PutOmitEmpty(j, "reasons", c.Reasons);
}

void to_json(util::Json& j, const PostMatchDecision& d) {
  j = util::Json{{"accepted", d.Accepted}, {"score", d.Score}, {"threshold", d.Threshold}, {"scoreGap", d.ScoreGap}};
  PutOmitEmpty(j, "candidateId", d.CandidateID);
  PutOmitEmpty(j, "candidateTitle", d.CandidateTitle);
  PutOmitEmpty(j, "reasons", d.Reasons);
  PutOmitEmpty(j, "candidates", d.Candidates);
}

void to_json(util::Json& j, const DecisionInfo& d) {
  j = util::Json::object();
  if (d.PreSearch) j["preSearch"] = *d.PreSearch;
  if (d.PostMatch) j["postMatch"] = *d.PostMatch;
}

void to_json(util::Json& j, const Metadata& m) {
  j = util::Json{{"kind", m.Kind}, {"matched", m.Matched}, {"parse", m.Parse}};
  if (m.Video) j["video"] = *m.Video;
  if (m.Movie) j["movie"] = *m.Movie;
  if (m.TV) j["tv"] = *m.TV;
  PutOmitEmpty(j, "source", m.Source);
  if (m.Decision) j["decision"] = *m.Decision;
}

}  // namespace mediameta

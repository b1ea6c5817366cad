#include "mediameta/diagnosis.h"

#include "mediameta/model/json_omit.h"

namespace mediameta {

using model::PutOmitEmpty;

void to_json(util::Json& j, const PreSearchDiagnosis& d) {
  j = util::Json{{"parsed", d.Parsed}};
  PutOmitEmpty(j, "searchStrategy", d.SearchStrategy);
  PutOmitEmpty(j, "titles", d.Titles);
  j["parse"] = d.Parse;
  j["preSearch"] = d.PreSearch;
}

void to_json(util::Json& j, const ScrapeDiagnosis& d) {
  j = util::Json{{"parsed", d.Parsed}};
  PutOmitEmpty(j, "searchStrategy", d.SearchStrategy);
  PutOmitEmpty(j, "titles", d.Titles);
  j["metadata"] = d.Metadata;
  PutOmitEmpty(j, "error", d.Error);
}

}  // namespace mediameta

#pragma once

#include <memory>
#include <string>

#include "mediameta/model/person_info.h"
#include "mediameta/tmdb/fetch_option.h"
#include "util/context.h"
#include "util/error.h"

namespace mediameta {
class Provider;
}

namespace media::query {

// Fetches a person's TMDB details for the cast page; the metadata provider
// serves it.
class CastDetailMetaProvider {
 public:
  virtual ~CastDetailMetaProvider() = default;
  virtual util::Result<mediameta::model::PersonInfo> GetPersonDetail(const util::Context& ctx,
                                                                     const std::string& tmdb_id,
                                                                     const mediameta::tmdb::FetchOptions& options) = 0;
};

// The process-wide metadata provider, reached only when a detail is asked.
std::shared_ptr<CastDetailMetaProvider> ProcessCastDetailMetaProvider();
// A given metadata provider.
std::shared_ptr<CastDetailMetaProvider> NewCastDetailMetaProvider(std::shared_ptr<const mediameta::Provider> provider);

}  // namespace media::query

/*
 * Adapts mediameta::Provider to the CastDetailMetaProvider interface. Both factories build the
 * same adapter, and a null pointer inside it stands for the process-wide instance, so
 * NewCastDetailMetaProvider given null behaves like ProcessCastDetailMetaProvider.
 */
#include "media/query/cast_detail_provider.h"

#include "mediameta/provider.h"

namespace media::query {
namespace {
namespace cast_detail_provider_cc {

// The given provider, or the process-wide one when none is given.
class ProviderAdapter : public CastDetailMetaProvider {
 public:
  explicit ProviderAdapter(std::shared_ptr<const mediameta::Provider> provider) : provider_(std::move(provider)) {}

  util::Result<mediameta::model::PersonInfo> GetPersonDetail(const util::Context& ctx, const std::string& tmdb_id,
                                                             const mediameta::tmdb::FetchOptions& options) override {
    // Resolved on each call rather than in the constructor, so creating the adapter does not touch
    // the process-wide instance. The local shared_ptr holds the provider until the call returns.
    std::shared_ptr<const mediameta::Provider> provider = provider_ ? provider_ : mediameta::GetInstance();
    return provider->GetPersonDetail(ctx, tmdb_id, options);
  }

 private:
  std::shared_ptr<const mediameta::Provider> provider_;
};

}  // namespace cast_detail_provider_cc
}  // namespace

std::shared_ptr<CastDetailMetaProvider> ProcessCastDetailMetaProvider() {
  return std::make_shared<cast_detail_provider_cc::ProviderAdapter>(nullptr);
}

std::shared_ptr<CastDetailMetaProvider> NewCastDetailMetaProvider(std::shared_ptr<const mediameta::Provider> provider) {
  return std::make_shared<cast_detail_provider_cc::ProviderAdapter>(std::move(provider));
}

}  // namespace media::query

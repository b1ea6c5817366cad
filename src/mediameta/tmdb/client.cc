/*
 * Builds a working TMDB client from loose settings and looks after its shared parts.
 * NewClientWithConfig normalizes the settings, then creates the response cache and the web client;
 * a default-constructed client has neither, so both are checked before use.
 */
#include "mediameta/tmdb/client.h"

#include "util/config.h"
#include "util/text.h"

namespace mediameta::tmdb {

util::Result<clientConfig> normalizeClientConfig(std::string_view apiKey, std::string_view language,
                                                 std::string_view baseURL, std::chrono::milliseconds timeout) {
  clientConfig config{std::string(util::TrimSpace(apiKey)), std::string(util::TrimSpace(language)),
                      std::string(util::TrimSpace(baseURL)), timeout};
  // Tested after trimming, so a key of blanks fails too; unlike the other settings it has no
  // default.
  if (config.apiKey.empty()) return util::Fail("tmdb api key is empty");
  if (config.language.empty()) config.language = kDefaultLanguage;
  if (config.baseURL.empty()) config.baseURL = util::kDefaultTMDBBaseURL;
  if (config.timeout.count() <= 0) config.timeout = kDefaultTimeout;
  return config;
}

util::Result<Client> NewClientWithConfig(std::string_view apiKey, std::string_view language, std::string_view baseURL,
                                         std::chrono::milliseconds timeout) {
  util::Result<clientConfig> config = normalizeClientConfig(apiKey, language, baseURL, timeout);
  if (!config) return std::unexpected(std::move(config.error()));
  Client client;
  client.lang_ = config->language;
  client.cache_ = newMetadataCache();
  // Shared and const, so copies of the client and loaders still running use one instance.
  client.raw_ = std::make_shared<const webapi::Client>(config->apiKey, config->baseURL, config->timeout);
  return client;
}

util::Status Client::requireRawClient() const {
  if (!raw_) return util::Fail("tmdb client not initialized");
  return util::Ok();
}

void Client::ClearCache() const {
  if (cache_) cache_->reset();
}

}  // namespace mediameta::tmdb

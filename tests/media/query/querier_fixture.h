/*
 * Gives the querier tests an in-memory library lookup and a way to build queriers over the test
 * database. SetUp makes a new lookup for each test, and each querier gets that same pointer, so
 * folders are registered through libraries_ before the query that needs them.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/catalogue_fixture.h"
#include "media/domain/library_lookup.h"
#include "media/query/querier.h"

namespace media::testing {

// Library folders by (library id, user id), as the library side keeps them.
class TestLibraries : public domain::LibraryPathLookup {
 public:
  static constexpr util::ErrorId kErrLibraryNotFound{"library not found"};

  // Adding the same library and user again replaces the path.
  void Add(uint64_t id, std::string user_id, std::string path) { paths_[{id, std::move(user_id)}] = std::move(path); }

  // Both parts of the key must match, so another user's library fails with the same error as an
  // unknown id.
  util::Result<std::string> GetLibraryPathByIDAndUserID(uint64_t library_id, const std::string& user_id) override {
    auto it = paths_.find({library_id, user_id});
    if (it == paths_.end()) return util::Fail(kErrLibraryNotFound);
    return it->second;
  }

 private:
  std::map<std::pair<uint64_t, std::string>, std::string> paths_;
};

class QuerierTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    libraries_ = std::make_shared<TestLibraries>();
  }

  // Each call builds a new store and querier on the shared pool_, so rows written through another
  // store are visible to it.
  std::shared_ptr<query::MediaQuerier> Querier(std::shared_ptr<query::CastDetailMetaProvider> meta = nullptr,
                                               std::shared_ptr<settings::store::Store> settings = nullptr) const {
    return query::NewMediaQuerierWithMetaProviderAndStores(user_, std::make_shared<store::Store>(pool_), libraries_,
                                                           std::move(meta), std::move(settings));
  }

  static std::vector<std::string> Titles(const query::ItemsWithState& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->Title);
    return out;
  }

  // Seconds since the epoch, so tests can use small fixed times that order plainly.
  static util::SysTime At(int64_t seconds) { return util::SysTime(std::chrono::seconds(seconds)); }

  std::shared_ptr<TestLibraries> libraries_;
};

}  // namespace media::testing

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/pool.h"
#include "media/domain/media_item.h"
#include "util/error.h"

namespace media::store {

// The statements on media_items by the identity of a row's file, which a
// library scan uses to follow files that moved or were replaced. Every
// statement is restricted to the user's rows and includes the trash. Safe
// for concurrent use.
class FileIdentities {
 public:
  explicit FileIdentities(std::shared_ptr<db::Pool> pool) : pool_(std::move(pool)) {}

  // The film, episode and video rows that record one of the inodes.
  util::Result<std::vector<domain::MediaItem>> ListByInodes(const std::string& user_id,
                                                            const std::vector<int64_t>& inodes);
  // Sets the device and inode each item holds on the row of its id, without
  // any other change; 200 rows a statement.
  util::Status Record(const std::string& user_id, const std::vector<domain::MediaItem>& items);

 private:
  std::shared_ptr<db::Pool> pool_;
};

}  // namespace media::store

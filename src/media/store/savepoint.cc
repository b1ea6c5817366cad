/*
 * Runs one step of an open transaction under a savepoint, so that its failure can be undone while
 * the transaction stays usable.
 */
#include "media/store/store.h"

namespace media::store {

util::Status Store::WithSavepoint(const std::function<util::Status(Store&)>& fn) {
  if (pool_) return WithTx(fn);
  if (auto status = ExecStatus("SAVEPOINT zeq_store_savepoint"); !status) return status;
  util::Status status = fn(*this);
  if (!status) {
    if (auto undone = ExecStatus("ROLLBACK TO SAVEPOINT zeq_store_savepoint"); !undone) {
      return util::FailWrap("roll back to savepoint failed", undone.error());
    }
  }
  // Needed after a rollback too: ROLLBACK TO leaves the savepoint itself in place.
  if (auto released = ExecStatus("RELEASE SAVEPOINT zeq_store_savepoint"); !released) return released;
  return status;
}

}  // namespace media::store

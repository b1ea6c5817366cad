/*
 * Lets a MediaOperator serve as a MatchTaskOperator by forwarding each call with its arguments
 * unchanged and reducing the answer to success or error. It adds no locking or state of its own
 * beyond a share in the operator.
 */
#include "media/matchtask/operator_tasks.h"

namespace media::matchtask {
namespace {
namespace operator_tasks_cc {

// A template because the scrape calls return different row types, while the task interface wants
// only a status.
template <typename T>
util::Status Outcome(const util::Result<T>& result) {
  if (!result) return util::Fail(result.error());
  return util::Ok();
}

class OperatorMatchTasks : public MatchTaskOperator {
 public:
  explicit OperatorMatchTasks(std::shared_ptr<command::MediaOperator> op) : op_(std::move(op)) {}

  util::Status RescrapeMediaWithContext(const util::Context& ctx, uint64_t media_id) override {
    return Outcome(op_->RescrapeMediaWithContext(ctx, media_id));
  }
  util::Status RescrapeMediaItemsWithContext(const util::Context& ctx, const std::vector<uint64_t>& ids) override {
    // Already a plain status, so it needs no Outcome.
    return op_->RescrapeMediaItemsWithContext(ctx, ids);
  }
  util::Status ManualScrapeMovieWithContext(const util::Context& ctx,
                                            const command::ManualScrapeMovieRequest& request) override {
    return Outcome(op_->ManualScrapeMovieWithContext(ctx, request));
  }
  util::Status ManualScrapeTVSeasonWithContext(const util::Context& ctx,
                                               const command::ManualScrapeTVSeasonRequest& request) override {
    return Outcome(op_->ManualScrapeTVSeasonWithContext(ctx, request));
  }

 private:
  std::shared_ptr<command::MediaOperator> op_;
};

}  // namespace operator_tasks_cc
}  // namespace

// The operator must not be null: it is stored unchecked and dereferenced on each call.
std::shared_ptr<MatchTaskOperator> NewOperatorMatchTasks(std::shared_ptr<command::MediaOperator> op) {
  return std::make_shared<operator_tasks_cc::OperatorMatchTasks>(std::move(op));
}

}  // namespace media::matchtask

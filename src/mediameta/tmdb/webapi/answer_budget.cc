#include "mediameta/tmdb/webapi/answer_budget.h"

namespace mediameta::tmdb::webapi {

bool AnswerBudget::Take(size_t n) {
  std::lock_guard lock(mu_);
  if (n > limit_ - held_) return false;
  held_ += n;
  return true;
}

void AnswerBudget::Give(size_t n) {
  std::lock_guard lock(mu_);
  held_ -= n;
}

AnswerBudget& ProcessAnswerBudget() {
  static AnswerBudget* budget = new AnswerBudget(kMaxHeldAnswerBytes);
  return *budget;
}

}  // namespace mediameta::tmdb::webapi

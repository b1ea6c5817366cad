/*
 * Gives every caller the same budget.
 */
#include "mediameta/tmdb/webapi/answer_budget.h"

namespace mediameta::tmdb::webapi {

AnswerBudget& ProcessAnswerBudget() {
  // Never deleted, so it stays usable during exit.
  static AnswerBudget* budget = new AnswerBudget(kMaxHeldAnswerBytes);
  return *budget;
}

}  // namespace mediameta::tmdb::webapi

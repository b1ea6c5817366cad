#include "mediameta/tmdb/webapi/answer_budget.h"

#include <gtest/gtest.h>

#include <optional>

namespace mediameta::tmdb::webapi {
namespace {
namespace answer_budget_test_cc {

// Bodies held at once share one limit; a body that ends gives its bytes back.
TEST(AnswerBudget, BodiesHeldAtOnceShareTheLimit) {
  AnswerBudget budget(100);
  std::optional<AnswerBudget::Share> first(std::in_place, budget);
  EXPECT_TRUE(first->Grow(60));
  AnswerBudget::Share second(budget);
  EXPECT_FALSE(second.Grow(41));
  EXPECT_TRUE(second.Grow(40));
  EXPECT_FALSE(second.Grow(1));
  EXPECT_FALSE(first->Grow(1));
  first.reset();
  EXPECT_TRUE(second.Grow(60));
  EXPECT_FALSE(second.Grow(1));
}

}  // namespace answer_budget_test_cc
}  // namespace
}  // namespace mediameta::tmdb::webapi

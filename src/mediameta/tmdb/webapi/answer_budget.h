#pragma once

#include <cstddef>

#include "util/byte_budget.h"

namespace mediameta::tmdb::webapi {

// Bounds the bytes of TMDB answer bodies that the process holds at once,
// whichever client, user or task reads them.
using AnswerBudget = util::ByteBudget;

// The budget of every TMDB answer of the process.
inline constexpr size_t kMaxHeldAnswerBytes = 64 << 20;
AnswerBudget& ProcessAnswerBudget();

}  // namespace mediameta::tmdb::webapi

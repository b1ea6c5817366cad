/*
 * Carries the id of the user behind a call inside its context, under a key private to this file.
 */
#include "mediameta/metacontext/requesting_user.h"

namespace mediameta::metacontext {
namespace {
namespace requesting_user_cc {

constexpr util::ContextKey<std::string> requestingUserContextKey{"mediameta.requesting_user"};

}  // namespace requesting_user_cc
}  // namespace

util::Context WithRequestingUser(const util::Context& ctx, std::string_view user_id) {
  // An empty id is stored too, and reads back the same as no user at all.
  return util::WithValue(ctx, requesting_user_cc::requestingUserContextKey, std::string(user_id));
}

std::string RequestingUserFromContext(const util::Context& ctx) {
  const std::string* value = ctx.Value(requesting_user_cc::requestingUserContextKey);
  return value == nullptr ? std::string() : *value;
}

}  // namespace mediameta::metacontext

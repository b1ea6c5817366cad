#include "mediameta/metacontext/requesting_user.h"

namespace mediameta::metacontext {
namespace {

constexpr util::ContextKey<std::string> requestingUserContextKey{"mediameta.requesting_user"};

}  // namespace

util::Context WithRequestingUser(const util::Context& ctx, std::string_view user_id) {
  return util::WithValue(ctx, requestingUserContextKey, std::string(user_id));
}

std::string RequestingUserFromContext(const util::Context& ctx) {
  const std::string* value = ctx.Value(requestingUserContextKey);
  return value == nullptr ? std::string() : *value;
}

}  // namespace mediameta::metacontext

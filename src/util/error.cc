/*
 * Builds errors as a chain of shared, immutable causes, which Is walks from the outermost inwards.
 */
#include "util/error.h"

namespace util {

Error Error::Wrap(std::string_view prefix, Error cause) {
  std::string message;
  message.reserve(prefix.size() + 2 + cause.message().size());
  message.append(prefix).append(": ").append(cause.message());
  // The cause is moved only now, after its text was read.
  return WithCause(std::move(message), std::move(cause));
}

Error Error::WithCause(std::string message, Error cause) {
  Error error(std::move(message));
  error.cause_ = std::make_shared<const Error>(std::move(cause));
  return error;
}

Error Error::Wrap(const ErrorId& id, Error cause) {
  Error error = Wrap(id.text, std::move(cause));
  error.id_ = &id;
  return error;
}

bool Error::Is(const ErrorId& id) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // Identities match by address, so two ErrorIds with equal text stay different.
    if (e->id_ == &id) return true;
  }
  return false;
}

}  // namespace util

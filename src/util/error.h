#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace util {

// The identity of a fixed error value ("not found", "context canceled"...).
// Compared by address; its text is the message of errors made from it.
struct ErrorId {
  std::string_view text;
};

// An error message with an optional cause and an optional identity.
// Wrapping keeps the cause, so an identity test sees through every layer.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  // An error carrying a fixed identity, with the identity's text.
  Error(const ErrorId& id) : message_(id.text), id_(&id) {}  // NOLINT
  Error(std::string message, const ErrorId& id) : message_(std::move(message)), id_(&id) {}

  // "prefix: <cause message>", keeping the cause.
  static Error Wrap(std::string_view prefix, Error cause);
  // A message of its own with `cause` kept for identity tests only.
  static Error WithCause(std::string message, Error cause);
  // "<id's text>: <cause message>", with the identity and the cause.
  static Error Wrap(const ErrorId& id, Error cause);

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  const ErrorId* id() const { return id_; }

  // True when this error or any error in its cause chain has identity `id`.
  bool Is(const ErrorId& id) const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  const ErrorId* id_ = nullptr;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }
inline std::unexpected<Error> Fail(const ErrorId& id) { return std::unexpected(Error(id)); }
inline std::unexpected<Error> FailWrap(std::string_view prefix, Error cause) {
  return std::unexpected(Error::Wrap(prefix, std::move(cause)));
}

inline Status Ok() { return {}; }

// Fixed error values shared by every layer.
inline constexpr ErrorId kErrNotFound{"not found"};
inline constexpr ErrorId kErrInvalidRequest{"invalid request"};

}  // namespace util

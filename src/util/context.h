#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "util/error.h"

namespace util {

inline constexpr ErrorId kErrCanceled{"context canceled"};
inline constexpr ErrorId kErrDeadlineExceeded{"context deadline exceeded"};

namespace internal {
class CancelNode;
struct ValueNode;
}  // namespace internal

// The key of a typed value slot of a context. Each key is one static object.
template <typename T>
struct ContextKey {
  const char* name;
};

class DoneCallback;

// A cancellation token that ends once: when its cancel function runs, when its
// deadline passes or when the context it was derived from ends. Cheap to copy;
// copies share the same token. Background() never ends.
class Context {
 public:
  using Clock = std::chrono::steady_clock;

  static Context Background();

  bool Done() const;
  // Empty while the context runs; afterwards "context canceled" or
  // "context deadline exceeded" (identities kErrCanceled, kErrDeadlineExceeded).
  std::optional<Error> Err() const;
  Status Check() const;
  void Wait() const;
  // True when the context ended within the timeout.
  bool WaitFor(Clock::duration timeout) const;
  bool WaitUntil(Clock::time_point when) const;
  std::optional<Clock::time_point> Deadline() const;

  // Runs `fn` once when the context ends (at once, on this thread, when it has
  // already ended). The callback stays registered while the handle lives.
  [[nodiscard]] DoneCallback OnDone(std::function<void()> fn) const;

  template <typename T>
  const T* Value(const ContextKey<T>& key) const {
    const std::any* slot = FindValue(&key);
    return slot ? std::any_cast<T>(slot) : nullptr;
  }

 private:
  friend class CancelFunc;
  friend struct ContextFactory;
  Context(std::shared_ptr<internal::CancelNode> node, std::shared_ptr<const internal::ValueNode> values)
      : node_(std::move(node)), values_(std::move(values)) {}
  const std::any* FindValue(const void* key) const;

  std::shared_ptr<internal::CancelNode> node_;
  std::shared_ptr<const internal::ValueNode> values_;
};

// Ends the context it belongs to; calling it again does nothing.
class CancelFunc {
 public:
  CancelFunc() = default;
  void operator()() const;

 private:
  friend struct ContextFactory;
  explicit CancelFunc(std::shared_ptr<internal::CancelNode> node) : node_(std::move(node)) {}
  std::shared_ptr<internal::CancelNode> node_;
};

// Unregisters a done callback when destroyed. If the callback is running on
// another thread at that moment, the destructor waits for it to finish.
class DoneCallback {
 public:
  DoneCallback() = default;
  DoneCallback(DoneCallback&& other) noexcept;
  DoneCallback& operator=(DoneCallback&& other) noexcept;
  ~DoneCallback();
  // True when the callback was removed before it ran.
  bool Stop();

 private:
  friend class Context;
  DoneCallback(std::shared_ptr<internal::CancelNode> node, uint64_t id) : node_(std::move(node)), id_(id) {}
  std::shared_ptr<internal::CancelNode> node_;
  uint64_t id_ = 0;
};

struct CancellableContext {
  Context ctx;
  CancelFunc cancel;
};

CancellableContext WithCancel(const Context& parent);
CancellableContext WithDeadline(const Context& parent, Context::Clock::time_point deadline);
CancellableContext WithTimeout(const Context& parent, Context::Clock::duration timeout);

template <typename T>
Context WithValue(const Context& parent, const ContextKey<T>& key, T value);

struct ContextFactory {
  static Context AddValue(const Context& parent, const void* key, std::any value);
  static CancellableContext Derive(const Context& parent, std::optional<Context::Clock::time_point> deadline);
};

template <typename T>
Context WithValue(const Context& parent, const ContextKey<T>& key, T value) {
  return ContextFactory::AddValue(parent, &key, std::any(std::move(value)));
}

}  // namespace util

/*
 * Carries cancellation, deadlines and values down a tree of contexts. A Context pairs a shared
 * CancelNode, which holds the end state, with a chain of ValueNodes; adding a value keeps the
 * node, while Derive makes a new one that its parent ends through a callback. One DeadlineTimer
 * thread ends nodes whose time has come. Whichever of CancelFunc, parent or timer cancels first
 * fixes the reason; then waiters wake, callbacks run and the node detaches from parent and timer.
 */
#include "util/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace util {
namespace internal {

// An immutable link; contexts derived from one parent share its chain as their tail.
struct ValueNode {
  std::shared_ptr<const ValueNode> parent;
  const void* key;
  std::any value;
};

// Goes from live to ended once and never back. Callbacks run without mu_ held, so they may call
// into the node again.
class CancelNode {
 public:
  explicit CancelNode(bool never_ends) : never_ends_(never_ends) {}

  bool never_ends() const { return never_ends_; }

  bool Done() {
    std::lock_guard lock(mu_);
    return err_ != nullptr;
  }

  const ErrorId* Err() {
    std::lock_guard lock(mu_);
    return err_;
  }

  // True when the node has ended, false when the time passed first. The predicate also filters out
  // wake-ups meant for RemoveCallback, which waits on the same condition variable.
  bool WaitUntil(std::optional<Context::Clock::time_point> when) {
    std::unique_lock lock(mu_);
    if (!when) {
      cv_.wait(lock, [&] { return err_ != nullptr; });
      return true;
    }
    return cv_.wait_until(lock, *when, [&] { return err_ != nullptr; });
  }

  // Returns 0 when the node had already ended; the caller then runs fn itself.
  uint64_t AddCallback(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    if (err_ != nullptr) return 0;
    // Incremented before use, so ids start at 1 and 0 stays free to mean "already ended".
    uint64_t id = ++next_id_;
    callbacks_.emplace(id, std::move(fn));
    return id;
  }

  // True means the callback will not run. Otherwise, if another thread is running callbacks, this
  // waits for them to finish, so that the caller may then destroy what its callback captured. The
  // caller must therefore hold no lock that a callback takes.
  bool RemoveCallback(uint64_t id) {
    std::unique_lock lock(mu_);
    if (callbacks_.erase(id) > 0) return true;
    // A callback that removes itself, or another, on the running thread must not wait, as it would
    // wait for its own end.
    if (running_ && runner_ != std::this_thread::get_id()) {
      cv_.wait(lock, [&] { return !running_; });
    }
    return false;
  }

  void Cancel(const ErrorId& reason) {
    std::map<uint64_t, std::function<void()>> callbacks;
    std::function<void()> detach;
    {
      std::lock_guard lock(mu_);
      if (err_ != nullptr) return;
      // Stores the address, so the reason must outlive the node.
      err_ = &reason;
      // Emptying the map under the lock settles each race with RemoveCallback: the callback was
      // either removed before this or will run.
      callbacks.swap(callbacks_);
      detach.swap(detach_);
      running_ = true;
      runner_ = std::this_thread::get_id();
    }
    cv_.notify_all();
    for (auto& [id, fn] : callbacks) fn();
    {
      std::lock_guard lock(mu_);
      running_ = false;
    }
    // Releases threads that wait in RemoveCallback; the earlier notify was for WaitUntil.
    cv_.notify_all();
    if (detach) detach();
  }

  // `fn` detaches this node from its parent and its timer once it has ended;
  // it runs at once when the node has already ended.
  void SetDetach(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      if (err_ == nullptr) {
        detach_ = std::move(fn);
        return;
      }
    }
    // Derive registers with parent and timer before it calls SetDetach, so the node may have ended
    // in between.
    fn();
  }

  // Set by Derive before the node is shared and not changed later, hence read without the lock.
  std::optional<Context::Clock::time_point> deadline;

 private:
  const bool never_ends_;
  std::mutex mu_;
  std::condition_variable cv_;
  const ErrorId* err_ = nullptr;
  std::map<uint64_t, std::function<void()>> callbacks_;
  std::function<void()> detach_;
  uint64_t next_id_ = 0;
  bool running_ = false;
  std::thread::id runner_;
};

// One thread ends every context whose deadline has passed.
class DeadlineTimer {
 public:
  static DeadlineTimer& Instance() {
    // Never deleted, because the detached thread uses it until the process exits.
    static DeadlineTimer* timer = new DeadlineTimer();
    return *timer;
  }

  uint64_t Add(Context::Clock::time_point when, std::weak_ptr<CancelNode> node) {
    std::lock_guard lock(mu_);
    uint64_t id = ++next_id_;
    // The id in the key keeps two entries with the same deadline apart.
    entries_.emplace(std::pair(when, id), std::move(node));
    index_.emplace(id, when);
    // The new deadline may be earlier than the one the thread sleeps towards.
    cv_.notify_one();
    return id;
  }

  void Remove(uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = index_.find(id);
    // The entry is already gone when the timer itself ended the node.
    if (it == index_.end()) return;
    entries_.erase(std::pair(it->second, id));
    index_.erase(it);
  }

 private:
  DeadlineTimer() {
    std::thread([this] { Loop(); }).detach();
  }

  void Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (entries_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = entries_.begin();
      if (Context::Clock::now() < first->first.first) {
        cv_.wait_until(lock, first->first.first);
        continue;
      }
      std::weak_ptr<CancelNode> node = std::move(first->second);
      index_.erase(first->first.second);
      entries_.erase(first);
      // Cancel runs the node's detach function, which calls Remove and locks mu_; holding it here
      // would deadlock. Callbacks run on this thread too, so a slow one delays later deadlines.
      lock.unlock();
      if (auto live = node.lock()) live->Cancel(kErrDeadlineExceeded);
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<Context::Clock::time_point, uint64_t>, std::weak_ptr<CancelNode>> entries_;
  std::map<uint64_t, Context::Clock::time_point> index_;
  uint64_t next_id_ = 0;
};

}  // namespace internal

using internal::CancelNode;

Context Context::Background() {
  static const auto* node = new std::shared_ptr<CancelNode>(std::make_shared<CancelNode>(true));
  return Context(*node, nullptr);
}

bool Context::Done() const { return node_->Done(); }

std::optional<Error> Context::Err() const {
  const ErrorId* id = node_->Err();
  if (id == nullptr) return std::nullopt;
  return Error(*id);
}

Status Context::Check() const {
  if (auto err = Err()) return Fail(*err);
  return Ok();
}

void Context::Wait() const { node_->WaitUntil(std::nullopt); }

bool Context::WaitFor(Clock::duration timeout) const { return WaitUntil(Clock::now() + timeout); }

bool Context::WaitUntil(Clock::time_point when) const { return node_->WaitUntil(when); }

std::optional<Context::Clock::time_point> Context::Deadline() const { return node_->deadline; }

DoneCallback Context::OnDone(std::function<void()> fn) const {
  // A context that never ends has nothing to register; Stop on the empty result returns false.
  if (node_->never_ends()) return DoneCallback();
  // The original is moved into AddCallback, so a copy is kept for a context that has already
  // ended. It then runs on the calling thread before OnDone returns.
  auto run = fn;
  uint64_t id = node_->AddCallback(std::move(fn));
  if (id == 0) {
    run();
    return DoneCallback();
  }
  return DoneCallback(node_, id);
}

const std::any* Context::FindValue(const void* key) const {
  // Walks from the newest value, so an inner value hides an outer one with the same key. Keys are
  // compared by address.
  for (const internal::ValueNode* v = values_.get(); v != nullptr; v = v->parent.get()) {
    if (v->key == key) return &v->value;
  }
  return nullptr;
}

void CancelFunc::operator()() const {
  if (node_) node_->Cancel(kErrCanceled);
}

DoneCallback::DoneCallback(DoneCallback&& other) noexcept
    : node_(std::move(other.node_)), id_(std::exchange(other.id_, 0)) {}

DoneCallback& DoneCallback::operator=(DoneCallback&& other) noexcept {
  if (this != &other) {
    // Ends the registration held so far, which may wait for a running callback.
    Stop();
    node_ = std::move(other.node_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

DoneCallback::~DoneCallback() { Stop(); }

bool DoneCallback::Stop() {
  if (!node_) return false;
  bool removed = node_->RemoveCallback(id_);
  node_.reset();
  return removed;
}

CancellableContext ContextFactory::Derive(const Context& parent, std::optional<Context::Clock::time_point> deadline) {
  const std::shared_ptr<CancelNode>& parent_node = parent.node_;
  auto node = std::make_shared<CancelNode>(false);
  node->deadline = parent_node->deadline;
  // Only a deadline earlier than the parent's needs a timer. With 5 s left on the parent and 10 s
  // asked for, the child keeps 5 s and is ended through the parent.
  bool own_deadline = deadline && (!node->deadline || *deadline < *node->deadline);
  if (own_deadline) node->deadline = deadline;

  std::weak_ptr<CancelNode> weak = node;
  uint64_t parent_callback = 0;
  if (!parent_node->never_ends()) {
    // The child is held weakly, so the parent does not keep it alive. The raw pointer avoids a
    // parent that owns itself through its own callback, which runs only inside that parent's
    // Cancel, when Err() is already set.
    parent_callback = parent_node->AddCallback([weak, raw_parent = parent_node.get()] {
      if (auto child = weak.lock()) child->Cancel(*raw_parent->Err());
    });
    // The parent had already ended, so the child takes over its reason at once.
    if (parent_callback == 0) node->Cancel(*parent_node->Err());
  }
  uint64_t timer_id = 0;
  if (own_deadline && !node->Done()) {
    // A deadline already reached ends the child here, without waiting for the timer thread.
    if (*deadline <= Context::Clock::now()) {
      node->Cancel(kErrDeadlineExceeded);
    } else {
      timer_id = internal::DeadlineTimer::Instance().Add(*deadline, weak);
    }
  }
  if (parent_callback != 0 || timer_id != 0) {
    std::weak_ptr<CancelNode> weak_parent = parent_node;
    node->SetDetach([weak_parent, parent_callback, timer_id] {
      if (parent_callback != 0) {
        if (auto p = weak_parent.lock()) p->RemoveCallback(parent_callback);
      }
      if (timer_id != 0) internal::DeadlineTimer::Instance().Remove(timer_id);
    });
  }
  return {Context(node, parent.values_), CancelFunc(node)};
}

Context ContextFactory::AddValue(const Context& parent, const void* key, std::any value) {
  // Only the value chain grows; the cancel node is shared, so both contexts end together.
  auto values = std::make_shared<const internal::ValueNode>(internal::ValueNode{parent.values_, key, std::move(value)});
  return Context(parent.node_, std::move(values));
}

CancellableContext WithCancel(const Context& parent) { return ContextFactory::Derive(parent, std::nullopt); }

CancellableContext WithDeadline(const Context& parent, Context::Clock::time_point deadline) {
  return ContextFactory::Derive(parent, deadline);
}

CancellableContext WithTimeout(const Context& parent, Context::Clock::duration timeout) {
  return ContextFactory::Derive(parent, Context::Clock::now() + timeout);
}

}  // namespace util

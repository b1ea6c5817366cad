/*
 * Keeps one cancellable context per key, each derived from a common main context. Replacing or
 * cancelling a key ends its context for whoever still holds a copy, and cancelling the main
 * context ends them all. A shared mutex guards the map and the main context: readers share it,
 * changes take it alone.
 */
#include "runtime/statectx/state_context_manager.h"

#include <mutex>

namespace runtime::statectx {

StateContextManager::StateContextManager() : main_(util::WithCancel(util::Context::Background())) {}

StateContextManager::~StateContextManager() { main_.cancel(); }

util::Context StateContextManager::CreateOrReplaceStateContext(const std::string& key) {
  std::unique_lock lock(mu_);
  auto it = states_.find(key);
  // The old context is cancelled before its entry is overwritten, because the map's cancel handle
  // for it is lost afterwards.
  if (it != states_.end()) it->second.cancel();
  util::CancellableContext fresh = util::WithCancel(main_.ctx);
  states_.insert_or_assign(key, fresh);
  return fresh.ctx;
}

std::optional<util::Context> StateContextManager::GetStateContext(const std::string& key) const {
  std::shared_lock lock(mu_);
  auto it = states_.find(key);
  if (it == states_.end()) return std::nullopt;
  // Hands out a copy that may be cancelled as soon as the lock is released.
  return it->second.ctx;
}

void StateContextManager::CancelState(const std::string& key) {
  std::unique_lock lock(mu_);
  auto it = states_.find(key);
  if (it == states_.end()) return;
  it->second.cancel();
  states_.erase(it);
}

void StateContextManager::CancelAll() {
  std::unique_lock lock(mu_);
  // Cancels each state by itself and leaves main_ alone, unlike Shutdown.
  for (auto& [key, state] : states_) state.cancel();
  states_.clear();
}

void StateContextManager::Shutdown() {
  std::unique_lock lock(mu_);
  // Relies on the derived contexts ending with their parent, so the states are not cancelled one
  // by one.
  main_.cancel();
  // A new main context lets states be created after a shutdown; under the cancelled one they would
  // be done from the start.
  main_ = util::WithCancel(util::Context::Background());
  states_.clear();
}

bool StateContextManager::IsStateActive(const std::string& key) const {
  std::shared_lock lock(mu_);
  auto it = states_.find(key);
  // False for an unknown key as well as for a context that is done.
  return it != states_.end() && !it->second.ctx.Done();
}

std::vector<std::string> StateContextManager::GetAllStates() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> keys;
  keys.reserve(states_.size());
  for (const auto& [key, state] : states_) keys.push_back(key);
  return keys;
}

}  // namespace runtime::statectx

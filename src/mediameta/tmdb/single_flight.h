#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mediameta/tmdb/pending_result.h"

namespace mediameta::tmdb {

// At most one load per key at a time: the first caller of a key starts its
// load on a background thread, callers arriving while it runs share it.
template <typename V>
class SingleFlight {
 public:
  using Pending = std::shared_ptr<PendingResult<V>>;

  struct Call {
    Pending result;
    bool started = false;  // false when the caller joined a running load
  };

  Call Do(const std::string& key, std::function<V()> load) {
    Pending pending;
    {
      std::lock_guard lock(table_->mu);
      auto it = table_->calls.find(key);
      if (it != table_->calls.end()) return {it->second, false};
      pending = std::make_shared<PendingResult<V>>();
      table_->calls.emplace(key, pending);
    }
    std::thread([table = table_, key, pending, load = std::move(load)] {
      V value = load();
      {
        std::lock_guard lock(table->mu);
        auto it = table->calls.find(key);
        if (it != table->calls.end() && it->second == pending) table->calls.erase(it);
      }
      pending->Set(std::move(value));
    }).detach();
    return {pending, true};
  }

  // The load of the key in flight, or null.
  Pending Find(const std::string& key) const {
    std::lock_guard lock(table_->mu);
    auto it = table_->calls.find(key);
    return it == table_->calls.end() ? nullptr : it->second;
  }

  // Forgets every load in flight: they still serve their waiters, but the
  // next call of their key starts a new one.
  void Forget() {
    std::lock_guard lock(table_->mu);
    table_->calls.clear();
  }

 private:
  // Shared with the load threads, which may outlive the group.
  struct Table {
    std::mutex mu;
    std::map<std::string, Pending> calls;
  };
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
};

}  // namespace mediameta::tmdb

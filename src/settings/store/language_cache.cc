#include "settings/store/language_cache.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>

#include "settings/domain/user_settings.h"
#include "util/text.h"

namespace settings::store {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTTL = std::chrono::seconds(60);
constexpr size_t kLockStripes = 64;

struct Entry {
  std::string value;
  Clock::time_point expires_at;
};

struct State {
  std::mutex mu;
  std::map<std::string, Entry, std::less<>> entries;
  std::array<std::mutex, kLockStripes> user_locks;
};

State& GetState() {
  static auto* state = new State();
  return *state;
}

}  // namespace

LanguageCache& LanguageCache::Instance() {
  static LanguageCache cache;
  return cache;
}

std::optional<std::string> LanguageCache::Load(std::string_view uid) {
  std::string_view key = util::TrimSpace(uid);
  if (key.empty()) return std::nullopt;
  State& state = GetState();
  std::lock_guard lock(state.mu);
  auto it = state.entries.find(key);
  if (it == state.entries.end()) return std::nullopt;
  if (Clock::now() > it->second.expires_at) {
    state.entries.erase(it);
    return std::nullopt;
  }
  return domain::NormalizeTMDBLanguage(it->second.value);
}

void LanguageCache::Store(std::string_view uid, std::string_view language) {
  std::string_view key = util::TrimSpace(uid);
  if (key.empty()) return;
  State& state = GetState();
  std::lock_guard lock(state.mu);
  state.entries.insert_or_assign(std::string(key), Entry{domain::NormalizeTMDBLanguage(language), Clock::now() + kTTL});
}

std::mutex& LanguageCache::UserLock(std::string_view uid) {
  return GetState().user_locks[std::hash<std::string_view>{}(util::TrimSpace(uid)) % kLockStripes];
}

}  // namespace settings::store

/*
 * Keeps users' languages in memory for a limited time. One mutex guards the map during each lookup
 * or insertion, while separate striped locks let a caller cover a table access together with the
 * Store call after it. Load and Store take only the map's mutex, so they can be called with a user
 * lock held. An expired entry stays until Load meets it or Store replaces it.
 */
#include "settings/store/language_cache.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>

#include "settings/domain/user_settings.h"
#include "util/text.h"

namespace settings::store {
namespace {
namespace language_cache_cc {

using Clock = std::chrono::steady_clock;
constexpr auto kTTL = std::chrono::seconds(60);
constexpr size_t kLockStripes = 64;

struct Entry {
  std::string value;
  Clock::time_point expires_at;
};

struct State {
  std::mutex mu;
  // The transparent comparator lets Load search with a string_view without building a string.
  std::map<std::string, Entry, std::less<>> entries;
  std::array<std::mutex, kLockStripes> user_locks;
};

State& GetState() {
  // Not deleted, so the mutexes and the map stay usable during static destruction.
  static auto* state = new State();
  return *state;
}

}  // namespace language_cache_cc
}  // namespace

LanguageCache& LanguageCache::Instance() {
  static LanguageCache cache;
  return cache;
}

std::optional<std::string> LanguageCache::Load(std::string_view uid) {
  std::string_view key = util::TrimSpace(uid);
  if (key.empty()) return std::nullopt;
  language_cache_cc::State& state = language_cache_cc::GetState();
  std::lock_guard lock(state.mu);
  auto it = state.entries.find(key);
  if (it == state.entries.end()) return std::nullopt;
  // An entry stored at second 0 is still served at exactly second 60 and erased by the first Load
  // after that.
  if (language_cache_cc::Clock::now() > it->second.expires_at) {
    state.entries.erase(it);
    return std::nullopt;
  }
  return domain::NormalizeTMDBLanguage(it->second.value);
}

void LanguageCache::Store(std::string_view uid, std::string_view language) {
  std::string_view key = util::TrimSpace(uid);
  if (key.empty()) return;
  language_cache_cc::State& state = language_cache_cc::GetState();
  std::lock_guard lock(state.mu);
  state.entries.insert_or_assign(std::string(key),
                                 language_cache_cc::Entry{domain::NormalizeTMDBLanguage(language),
                                                          language_cache_cc::Clock::now() + language_cache_cc::kTTL});
}

std::mutex& LanguageCache::UserLock(std::string_view uid) {
  // Two users can hash to the same one of the 64 locks, so a thread holding one user's lock must
  // not take another's.
  return language_cache_cc::GetState()
      .user_locks[std::hash<std::string_view>{}(util::TrimSpace(uid)) % language_cache_cc::kLockStripes];
}

}  // namespace settings::store

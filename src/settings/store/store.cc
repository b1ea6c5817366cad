#include "settings/store/store.h"

#include <fmt/format.h>

#include "db/row_table.h"
#include "settings/store/language_cache.h"
#include "util/text.h"

namespace settings::store {

util::Result<domain::UserSettings> Store::GetUserSettings(std::string_view uid_text) {
  std::string uid(util::TrimSpace(uid_text));
  if (uid.empty()) return domain::UserSettings{0, std::nullopt, std::nullopt, "", domain::DefaultTMDBLanguage()};
  LanguageCache& cache = LanguageCache::Instance();
  if (auto cached = cache.Load(uid)) return domain::UserSettings{0, std::nullopt, std::nullopt, uid, *cached};

  std::lock_guard lock(cache.UserLock(uid));
  auto rows = db_->Exec(
      fmt::format("SELECT id, {}, {}, user_id, tmdb_language FROM user_settings WHERE user_id = $1 ORDER BY id LIMIT 1",
                  db::EpochMicros("created_at"), db::EpochMicros("updated_at")),
      {uid});
  if (!rows) return util::Fail(rows.error());
  if (rows->empty()) {
    std::string language = domain::DefaultTMDBLanguage();
    cache.Store(uid, language);
    return domain::UserSettings{0, std::nullopt, std::nullopt, uid, language};
  }
  const pqxx::row& row = (*rows)[0];
  domain::UserSettings settings{row[0].as<uint64_t>(), db::ReadTime(row[1]), db::ReadTime(row[2]),
                                row[3].as<std::string>(), domain::NormalizeTMDBLanguage(row[4].as<std::string>())};
  cache.Store(uid, settings.TMDBLanguage);
  return settings;
}

util::Result<domain::UserSettings> Store::UpdateTMDBLanguage(std::string_view uid_text,
                                                             std::string_view language_text) {
  std::string uid(util::TrimSpace(uid_text));
  std::string language = domain::NormalizeTMDBLanguage(language_text);
  if (uid.empty()) return domain::UserSettings{0, std::nullopt, std::nullopt, "", language};
  LanguageCache& cache = LanguageCache::Instance();
  std::lock_guard lock(cache.UserLock(uid));
  auto stored = db_->Exec(
      "INSERT INTO user_settings (user_id, tmdb_language, created_at, updated_at) VALUES ($1, $2, now(), now()) "
      "ON CONFLICT (user_id) DO UPDATE SET tmdb_language = EXCLUDED.tmdb_language, updated_at = now()",
      {uid, language});
  if (!stored) return util::Fail(stored.error());
  cache.Store(uid, language);
  return domain::UserSettings{0, std::nullopt, std::nullopt, uid, language};
}

std::pair<std::string, std::optional<util::Error>> Store::ResolveTMDBLanguage(std::string_view uid) {
  auto settings = GetUserSettings(uid);
  if (!settings) return {domain::DefaultTMDBLanguage(), settings.error()};
  return {domain::NormalizeTMDBLanguage(settings->TMDBLanguage), std::nullopt};
}

}  // namespace settings::store

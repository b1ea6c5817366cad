/*
 * Reads and writes a user's TMDB language through the cache. A read tries the cache and goes to
 * the table on a miss; that path and the write hold the user's lock from the query until the cache
 * entry is set. The id and the timestamps are filled only from a row that was read, so results
 * from the cache, the default or an update carry id 0 and no times.
 */
#include "settings/store/store.h"

#include <fmt/format.h>

#include "settings/store/language_cache.h"
#include "settings/store/settings_row.h"
#include "util/text.h"

namespace settings::store {

util::Result<domain::UserSettings> Store::GetUserSettings(std::string_view uid_text) {
  std::string uid(util::TrimSpace(uid_text));
  if (uid.empty()) return domain::UserSettings{0, std::nullopt, std::nullopt, "", domain::DefaultTMDBLanguage()};
  LanguageCache& cache = LanguageCache::Instance();
  if (auto cached = cache.Load(uid)) return domain::UserSettings{0, std::nullopt, std::nullopt, uid, *cached};

  // Taken after the cache lookup, so a hit does not wait for another thread's query.
  std::lock_guard lock(cache.UserLock(uid));
  const auto& table = SettingsTable();
  auto rows = db_->Exec(
      fmt::format("SELECT {} FROM user_settings WHERE user_id = $1 ORDER BY id LIMIT 1", table.SelectList()), {uid});
  if (!rows) return util::Fail(rows.error());
  if (rows->empty()) {
    std::string language = domain::DefaultTMDBLanguage();
    // The default is cached as well, which spares users without a row a query on each read.
    cache.Store(uid, language);
    return domain::UserSettings{0, std::nullopt, std::nullopt, uid, language};
  }
  auto settings = table.Read((*rows)[0]);
  if (!settings) return util::Fail(settings.error());
  settings->TMDBLanguage = domain::NormalizeTMDBLanguage(settings->TMDBLanguage);
  cache.Store(uid, settings->TMDBLanguage);
  return settings;
}

util::Result<domain::UserSettings> Store::UpdateTMDBLanguage(std::string_view uid_text,
                                                             std::string_view language_text) {
  std::string uid(util::TrimSpace(uid_text));
  std::string language = domain::NormalizeTMDBLanguage(language_text);
  if (uid.empty()) return domain::UserSettings{0, std::nullopt, std::nullopt, "", language};
  LanguageCache& cache = LanguageCache::Instance();
  std::lock_guard lock(cache.UserLock(uid));
  const domain::UserSettings settings{0, std::nullopt, std::nullopt, uid, language};
  db::Params params;
  // The conflict clause relies on a unique user_id. A first write inserts the row; a later one
  // changes the language and updated_at and leaves created_at as it was.
  auto stored =
      db_->Exec(SettingsTable().InsertSql(std::span(&settings, 1), db::BindTo(params)) +
                    " ON CONFLICT (user_id) DO UPDATE SET tmdb_language = EXCLUDED.tmdb_language, updated_at = now()",
                params);
  if (!stored) return util::Fail(stored.error());
  // Reached only after the write succeeded, so a failed write leaves the cached value alone.
  cache.Store(uid, language);
  return settings;
}

std::pair<std::string, std::optional<util::Error>> Store::ResolveTMDBLanguage(std::string_view uid) {
  auto settings = GetUserSettings(uid);
  // A failed read still yields a usable language, and the error goes along for the caller to
  // judge.
  if (!settings) return {domain::DefaultTMDBLanguage(), settings.error()};
  return {domain::NormalizeTMDBLanguage(settings->TMDBLanguage), std::nullopt};
}

}  // namespace settings::store

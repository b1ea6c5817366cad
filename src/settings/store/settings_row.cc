/*
 * Maps the members of UserSettings to their columns in one description, which the store uses to
 * select, read and insert rows.
 */
#include "settings/store/settings_row.h"

namespace settings::store {

const db::RowTable<domain::UserSettings>& SettingsTable() {
  using T = domain::UserSettings;
  // Built once on first use and not deleted, so the returned reference stays valid until the
  // process ends.
  static const auto* table = &(*new db::RowTable<T>("user_settings"))
                                  .Key("id", "bigint", &T::ID)
                                  .Column("created_at", "timestamptz", &T::CreatedAt, db::MadeAt())
                                  .Column("updated_at", "timestamptz", &T::UpdatedAt, db::ChangedAt())
                                  .Column("user_id", "text", &T::UserID)
                                  .Column("tmdb_language", "text", &T::TMDBLanguage);
  return *table;
}

}  // namespace settings::store

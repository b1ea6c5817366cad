#pragma once

#include "db/row_table.h"
#include "settings/domain/user_settings.h"

namespace settings::store {

// The row of user_settings: each column once, with its SQL type and the
// member of the record that holds it.
const db::RowTable<domain::UserSettings>& SettingsTable();

}  // namespace settings::store

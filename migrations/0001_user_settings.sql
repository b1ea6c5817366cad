-- Per-user settings: one row per user.
CREATE TABLE IF NOT EXISTS user_settings (
  id bigserial PRIMARY KEY,
  created_at timestamptz,
  updated_at timestamptz,
  user_id text NOT NULL,
  tmdb_language text NOT NULL DEFAULT 'zh-CN'
);
ALTER TABLE user_settings ADD COLUMN IF NOT EXISTS created_at timestamptz;
ALTER TABLE user_settings ADD COLUMN IF NOT EXISTS updated_at timestamptz;
ALTER TABLE user_settings ADD COLUMN IF NOT EXISTS user_id text;
ALTER TABLE user_settings ADD COLUMN IF NOT EXISTS tmdb_language text NOT NULL DEFAULT 'zh-CN';
CREATE UNIQUE INDEX IF NOT EXISTS idx_user_settings_user_id ON user_settings (user_id);

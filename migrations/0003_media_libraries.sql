-- Media libraries: folders of a user's home registered for scanning.
CREATE TABLE IF NOT EXISTS media_libraries (
  id bigserial PRIMARY KEY,
  created_at timestamptz,
  updated_at timestamptz,
  user_id text NOT NULL,
  name text NOT NULL DEFAULT '',
  path text NOT NULL DEFAULT '',
  status text NOT NULL DEFAULT 'Idle',
  disabled boolean NOT NULL DEFAULT false,
  last_change_time timestamptz,
  scan_setting jsonb,
  error_message text NOT NULL DEFAULT ''
);
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS created_at timestamptz;
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS updated_at timestamptz;
-- A table of an earlier deployment without the column gets it filled with
-- '' so that NOT NULL holds; new rows always name their user.
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS user_id text NOT NULL DEFAULT '';
ALTER TABLE media_libraries ALTER COLUMN user_id DROP DEFAULT;
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS name text NOT NULL DEFAULT '';
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS path text NOT NULL DEFAULT '';
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS status text NOT NULL DEFAULT 'Idle';
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS disabled boolean NOT NULL DEFAULT false;
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS last_change_time timestamptz;
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS scan_setting jsonb;
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS error_message text NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS idx_media_libraries_user_id ON media_libraries (user_id);
CREATE INDEX IF NOT EXISTS idx_media_libraries_user_status ON media_libraries (user_id, status);

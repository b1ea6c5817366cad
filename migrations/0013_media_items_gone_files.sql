-- When a scan found the file of a row gone, NULL while it is found. Such a
-- row is held: it leaves every list, count and lookup of the catalogue but
-- keeps its id and the user's states, takes them back when a later scan
-- finds the file again, and is deleted once the hold period has passed.
-- Series, seasons and folder items whose every shown child is held are held
-- with them.
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS gone_at timestamptz;
-- Scans look up a library's held rows that are due for deletion.
CREATE INDEX IF NOT EXISTS media_items_user_gone_at ON media_items (user_id, gone_at) WHERE gone_at IS NOT NULL;

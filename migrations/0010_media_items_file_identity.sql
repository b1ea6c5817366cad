-- The device and inode of a file-backed row's file when its facts were last
-- read, 0 when unknown (rows stored before they were recorded). A scan that
-- finds a row's file gone and a new path holding the same file takes the
-- row, with its user states, to the new path instead of deleting it.
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS file_device bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS file_inode bigint NOT NULL DEFAULT 0;
-- Whether the row's match was chosen by hand: a moved file keeps such a
-- match whatever its new name gives.
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS manual_match boolean NOT NULL DEFAULT false;

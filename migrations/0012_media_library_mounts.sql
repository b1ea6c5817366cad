-- The mount points at and below a library's folder as the library's last
-- complete scan found them (a JSON array of paths relative to the user's
-- home), NULL until a scan recorded them. A recorded mount point that is no
-- longer mounted is an offline share: its rows are kept and nothing is added
-- below it until it is mounted again.
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS mount_points jsonb;
-- A scan looks up the rows of files that moved in from the user's other
-- libraries by their inode.
CREATE INDEX IF NOT EXISTS media_items_user_file_inode ON media_items (user_id, file_inode) WHERE file_inode <> 0;

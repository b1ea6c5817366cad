-- One live row per video file of a user. Two instances that scanned one
-- library at the same time could store a file twice; such copies are merged
-- once, before the unique index is made, and never again afterwards:
-- - of the live film, episode and video rows of one user and path, the one
--   with the lowest id stays;
-- - of the user states of the copies, the most recently updated one moves to
--   the row that stays, the others go;
-- - the other copies are deleted for good (they are rows of the same file);
-- - a folder item left with fewer than two live children by that is
--   dissolved as the catalogue does it: its live child moves to the top
--   level, the folder item is deleted, and its parent folder item is checked
--   in turn.
-- Rows in the trash are left as they are.
DO $$
DECLARE
  folders bigint[];
  lone bigint[];
BEGIN
  IF to_regclass('idx_media_items_live_file_path') IS NOT NULL THEN
    RETURN;
  END IF;

  CREATE TEMP TABLE media_file_copies ON COMMIT DROP AS
  SELECT id, user_id, parent_id, keep_id
  FROM (
    SELECT id, user_id, parent_id,
           min(id) OVER (PARTITION BY user_id, path) AS keep_id,
           count(*) OVER (PARTITION BY user_id, path) AS copies
    FROM media_items
    WHERE deleted_at IS NULL AND path <> '' AND item_type IN ('Movie', 'Episode', 'Video')
  ) rows_of_files
  WHERE copies > 1;

  WITH newest AS (
    SELECT DISTINCT ON (c.keep_id) s.id AS state_id, c.keep_id
    FROM media_file_copies c
    JOIN media_user_states s ON s.media_item_id = c.id AND s.user_id = c.user_id
    ORDER BY c.keep_id, s.updated_at DESC NULLS LAST, s.id DESC
  )
  DELETE FROM media_user_states s
  USING media_file_copies c, newest n
  WHERE s.media_item_id = c.id AND c.keep_id = n.keep_id AND s.id <> n.state_id;

  UPDATE media_user_states s
  SET media_item_id = c.keep_id
  FROM media_file_copies c
  WHERE s.media_item_id = c.id AND s.user_id = c.user_id AND c.id <> c.keep_id;

  folders := ARRAY(SELECT DISTINCT parent_id FROM media_file_copies WHERE id <> keep_id AND parent_id <> 0);
  DELETE FROM media_items m USING media_file_copies c WHERE m.id = c.id AND c.id <> c.keep_id;

  LOOP
    lone := ARRAY(
      SELECT d.id FROM media_items d
      WHERE d.id = ANY (folders) AND d.item_type = 'Directory' AND d.deleted_at IS NULL
        AND (SELECT count(*) FROM media_items k
             WHERE k.user_id = d.user_id AND k.parent_id = d.id AND k.deleted_at IS NULL) < 2);
    EXIT WHEN cardinality(lone) = 0;
    folders := ARRAY(SELECT DISTINCT parent_id FROM media_items WHERE id = ANY (lone) AND parent_id <> 0);
    UPDATE media_items SET parent_id = 0, updated_at = now() WHERE parent_id = ANY (lone) AND deleted_at IS NULL;
    DELETE FROM media_items WHERE id = ANY (lone);
  END LOOP;

  CREATE UNIQUE INDEX idx_media_items_live_file_path ON media_items (user_id, path)
    WHERE deleted_at IS NULL AND path <> '' AND item_type IN ('Movie', 'Episode', 'Video');
END $$;

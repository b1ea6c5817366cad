-- One live row per video file of a user.
--
-- media_fold_file_copies folds rows of one file into the row that stays:
-- copy_ids[i] into keep_ids[i], rows of one user. The user's states of the
-- row that stays and of its copies become one state of the row that stays,
-- field by field, so that nothing the user set on any copy is lost unless a
-- newer value of the same field replaces it:
-- - progress and last watched time of the state watched last (of the state
--   written last when none of them was watched);
-- - the latest completion time and the latest favourite time;
-- - the subtitle and the audio track chosen in the state watched last, else
--   those of the state written last that chose one;
-- - the earliest creation time and the latest update time.
-- The copies are then deleted, their states with them. The service folds a
-- trashed copy this way when it is restored while its file has a live row.
CREATE OR REPLACE FUNCTION media_fold_file_copies(copy_ids bigint[], keep_ids bigint[]) RETURNS void
LANGUAGE sql AS $fold$
  WITH pairs AS (
    SELECT p.copy_id, p.keep_id, k.user_id
    FROM unnest(copy_ids, keep_ids) AS p(copy_id, keep_id)
    JOIN media_items c ON c.id = p.copy_id
    JOIN media_items k ON k.id = p.keep_id AND k.user_id = c.user_id
    WHERE p.copy_id <> p.keep_id
  ),
  members AS (
    SELECT keep_id, keep_id AS item_id, user_id FROM pairs
    UNION
    SELECT keep_id, copy_id, user_id FROM pairs
  ),
  states AS (
    SELECT m.keep_id, s.*,
           row_number() OVER (PARTITION BY m.keep_id
                              ORDER BY s.last_watched_at DESC NULLS LAST, s.updated_at DESC NULLS LAST, s.id DESC)
             AS watched_rank,
           row_number() OVER (PARTITION BY m.keep_id ORDER BY s.updated_at DESC NULLS LAST, s.id DESC) AS written_rank
    FROM members m
    JOIN media_user_states s ON s.media_item_id = m.item_id AND s.user_id = m.user_id
  ),
  merged AS (
    SELECT keep_id, min(user_id) AS user_id, min(created_at) AS created_at, max(updated_at) AS updated_at,
           max(progress_seconds) FILTER (WHERE watched_rank = 1) AS progress_seconds,
           max(last_watched_at) FILTER (WHERE watched_rank = 1) AS last_watched_at,
           max(completed_at) AS completed_at,
           max(favorite_at) AS favorite_at,
           coalesce(nullif(max(selected_subtitle_id) FILTER (WHERE watched_rank = 1), ''),
                    (array_agg(selected_subtitle_id ORDER BY written_rank)
                       FILTER (WHERE selected_subtitle_id <> ''))[1],
                    '') AS selected_subtitle_id,
           coalesce(nullif(max(selected_audio_id) FILTER (WHERE watched_rank = 1), ''),
                    (array_agg(selected_audio_id ORDER BY written_rank) FILTER (WHERE selected_audio_id <> ''))[1],
                    '') AS selected_audio_id
    FROM states
    GROUP BY keep_id
  )
  INSERT INTO media_user_states (created_at, updated_at, user_id, media_item_id, progress_seconds, last_watched_at,
                                 completed_at, favorite_at, selected_subtitle_id, selected_audio_id)
  SELECT created_at, updated_at, user_id, keep_id, progress_seconds, last_watched_at, completed_at, favorite_at,
         selected_subtitle_id, selected_audio_id
  FROM merged
  ON CONFLICT (user_id, media_item_id) DO UPDATE SET
    created_at = EXCLUDED.created_at, updated_at = EXCLUDED.updated_at,
    progress_seconds = EXCLUDED.progress_seconds, last_watched_at = EXCLUDED.last_watched_at,
    completed_at = EXCLUDED.completed_at, favorite_at = EXCLUDED.favorite_at,
    selected_subtitle_id = EXCLUDED.selected_subtitle_id, selected_audio_id = EXCLUDED.selected_audio_id;

  DELETE FROM media_items c
  USING unnest(copy_ids, keep_ids) AS p(copy_id, keep_id), media_items k
  WHERE c.id = p.copy_id AND k.id = p.keep_id AND k.user_id = c.user_id AND p.copy_id <> p.keep_id;
$fold$;

-- Two instances that scanned one library at the same time could store a
-- file twice; such copies are merged once, before the unique index is made,
-- and never again afterwards:
-- - of the film, episode and video rows of one user and path of which at
--   least one is live, the one the service takes as the file's row stays: a
--   live row before a trashed one, then a film, an episode, a video, then
--   the lowest id;
-- - the others, live or trashed, are folded into it (media_fold_file_copies);
-- - a folder item left with fewer than two live children by that is
--   dissolved as the catalogue does it: its live child moves to the top
--   level, the folder item is deleted, and its parent folder item is checked
--   in turn.
-- Trashed rows of a file without a live row are left as they are.
DO $$
DECLARE
  copy_ids bigint[];
  keep_ids bigint[];
  folders bigint[];
  lone bigint[];
BEGIN
  IF to_regclass('idx_media_items_live_file_path') IS NOT NULL THEN
    RETURN;
  END IF;

  CREATE TEMP TABLE media_file_copies ON COMMIT DROP AS
  SELECT id, parent_id, trashed, keep_id
  FROM (
    SELECT id, parent_id, deleted_at IS NOT NULL AS trashed,
           first_value(id) OVER (
             PARTITION BY user_id, path
             ORDER BY deleted_at IS NOT NULL,
                      CASE item_type WHEN 'Movie' THEN 0 WHEN 'Episode' THEN 1 ELSE 2 END,
                      id) AS keep_id,
           count(*) OVER (PARTITION BY user_id, path) AS copies,
           count(*) FILTER (WHERE deleted_at IS NULL) OVER (PARTITION BY user_id, path) AS live
    FROM media_items
    WHERE path <> '' AND item_type IN ('Movie', 'Episode', 'Video')
  ) rows_of_files
  WHERE copies > 1 AND live > 0 AND id <> keep_id;

  SELECT array_agg(id ORDER BY id), array_agg(keep_id ORDER BY id) INTO copy_ids, keep_ids FROM media_file_copies;
  folders := ARRAY(SELECT DISTINCT parent_id FROM media_file_copies WHERE NOT trashed AND parent_id <> 0);
  IF copy_ids IS NOT NULL THEN
    PERFORM media_fold_file_copies(copy_ids, keep_ids);
  END IF;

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

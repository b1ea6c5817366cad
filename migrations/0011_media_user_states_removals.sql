-- When the user last removed a completion or a favourite of an item, so that
-- folding copies of a file does not bring back one that the user removed.
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS completion_removed_at timestamptz;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS favorite_removed_at timestamptz;

-- media_fold_file_copies as before, but for completions and favourites: the
-- latest time among the states of the row that stays and of its copies that
-- is later than every removal in those states, none when a removal is later;
-- the row that stays keeps the latest removal times.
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
           row_number() OVER (PARTITION BY m.keep_id ORDER BY s.updated_at DESC NULLS LAST, s.id DESC) AS written_rank,
           max(s.completion_removed_at) OVER (PARTITION BY m.keep_id) AS last_completion_removal,
           max(s.favorite_removed_at) OVER (PARTITION BY m.keep_id) AS last_favorite_removal
    FROM members m
    JOIN media_user_states s ON s.media_item_id = m.item_id AND s.user_id = m.user_id
  ),
  merged AS (
    SELECT keep_id, min(user_id) AS user_id, min(created_at) AS created_at, max(updated_at) AS updated_at,
           max(progress_seconds) FILTER (WHERE watched_rank = 1) AS progress_seconds,
           max(last_watched_at) FILTER (WHERE watched_rank = 1) AS last_watched_at,
           max(completed_at) FILTER (WHERE last_completion_removal IS NULL OR completed_at > last_completion_removal)
             AS completed_at,
           max(favorite_at) FILTER (WHERE last_favorite_removal IS NULL OR favorite_at > last_favorite_removal)
             AS favorite_at,
           max(completion_removed_at) AS completion_removed_at,
           max(favorite_removed_at) AS favorite_removed_at,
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
                                 completed_at, favorite_at, selected_subtitle_id, selected_audio_id,
                                 completion_removed_at, favorite_removed_at)
  SELECT created_at, updated_at, user_id, keep_id, progress_seconds, last_watched_at, completed_at, favorite_at,
         selected_subtitle_id, selected_audio_id, completion_removed_at, favorite_removed_at
  FROM merged
  ON CONFLICT (user_id, media_item_id) DO UPDATE SET
    created_at = EXCLUDED.created_at, updated_at = EXCLUDED.updated_at,
    progress_seconds = EXCLUDED.progress_seconds, last_watched_at = EXCLUDED.last_watched_at,
    completed_at = EXCLUDED.completed_at, favorite_at = EXCLUDED.favorite_at,
    selected_subtitle_id = EXCLUDED.selected_subtitle_id, selected_audio_id = EXCLUDED.selected_audio_id,
    completion_removed_at = EXCLUDED.completion_removed_at, favorite_removed_at = EXCLUDED.favorite_removed_at;

  DELETE FROM media_items c
  USING unnest(copy_ids, keep_ids) AS p(copy_id, keep_id), media_items k
  WHERE c.id = p.copy_id AND k.id = p.keep_id AND k.user_id = c.user_id AND p.copy_id <> p.keep_id;
$fold$;

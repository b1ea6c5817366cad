-- Rows of an earlier deployment may hold null or a non-array in a list
-- column; every reader expects an array. After the repair the columns
-- refuse null again.
DO $$
DECLARE
  list_column text;
BEGIN
  FOREACH list_column IN ARRAY ARRAY['genres', 'regions', 'casts', 'video_tracks', 'audio_tracks', 'subtitles'] LOOP
    EXECUTE format('UPDATE media_items SET %1$I = ''[]'' WHERE %1$I IS NULL OR jsonb_typeof(%1$I::jsonb) <> ''array''',
                   list_column);
    EXECUTE format('ALTER TABLE media_items ALTER COLUMN %1$I SET DEFAULT ''[]'', ALTER COLUMN %1$I SET NOT NULL',
                   list_column);
  END LOOP;
END $$;

-- Indexes of the catalogue queries at large sizes.
-- Folder queries and the sub-folder walk: a path range of one user, compared
-- byte by byte whatever the collation.
CREATE INDEX IF NOT EXISTS idx_media_items_user_path ON media_items (user_id, path text_pattern_ops);
-- The cascade of item deletes to their state rows.
CREATE INDEX IF NOT EXISTS idx_media_user_states_media_item ON media_user_states (media_item_id);
-- Lookups by TMDB id and the TV hierarchy.
CREATE INDEX IF NOT EXISTS idx_media_items_user_type_tmdb ON media_items (user_id, item_type, tmdb_id);
-- Pages of live rows in id order, read from the index alone.
CREATE INDEX IF NOT EXISTS idx_media_items_live_user_id ON media_items (user_id, id DESC) INCLUDE (item_type, parent_id)
  WHERE deleted_at IS NULL;
-- Genre filters (genres @> '["Drama"]').
CREATE INDEX IF NOT EXISTS idx_media_items_genres ON media_items USING gin (genres jsonb_path_ops);
-- The items a person is credited in (casts @> '[{"tmdbId": "..."}]').
CREATE INDEX IF NOT EXISTS idx_media_items_casts ON media_items USING gin (casts jsonb_path_ops);

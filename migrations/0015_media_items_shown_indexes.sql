-- The catalogue's lists read shown rows only (neither trashed nor held):
-- their covering indexes name both marks, so that a list is answered from
-- the index alone again. Each is made anew once, when it lacks the held mark.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_indexes
                 WHERE indexname = 'idx_media_items_live_user_id' AND indexdef LIKE '%gone_at IS NULL%') THEN
    DROP INDEX IF EXISTS idx_media_items_live_user_id;
    CREATE INDEX idx_media_items_live_user_id ON media_items (user_id, id DESC) INCLUDE (item_type, parent_id)
      WHERE deleted_at IS NULL AND gone_at IS NULL;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_indexes
                 WHERE indexname = 'idx_media_items_listed' AND indexdef LIKE '%gone_at IS NULL%') THEN
    DROP INDEX IF EXISTS idx_media_items_listed;
    CREATE INDEX idx_media_items_listed ON media_items (user_id, production_year, id DESC)
      INCLUDE (item_type, genres)
      WHERE deleted_at IS NULL AND gone_at IS NULL AND item_type IN ('Movie', 'Series', 'Directory', 'Video')
        AND (item_type = 'Directory' OR parent_id = 0);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_indexes
                 WHERE indexname = 'idx_media_items_facets' AND indexdef LIKE '%gone_at IS NULL%') THEN
    DROP INDEX IF EXISTS idx_media_items_facets;
    CREATE INDEX idx_media_items_facets ON media_items (user_id)
      INCLUDE (id, item_type, production_year, language, resolution_label, tmdb_id, top_tmdb_id, genres, regions)
      WHERE deleted_at IS NULL AND gone_at IS NULL AND item_type IN ('Movie', 'Series', 'Directory', 'Video')
        AND (item_type = 'Directory' OR parent_id = 0);
  END IF;
END $$;

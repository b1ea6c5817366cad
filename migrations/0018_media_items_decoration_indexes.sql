-- The decorations of a list page read through indexes of their own: the
-- shown seasons of the page's series by series, and the shown episodes of
-- those seasons by season, counted from the index. Without them both
-- statements combine the TMDB id indexes, which span every user and type,
-- with the index of every row of the type.
CREATE INDEX IF NOT EXISTS idx_media_items_shown_seasons ON media_items (user_id, top_tmdb_id)
  WHERE item_type = 'Season' AND deleted_at IS NULL AND gone_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_media_items_shown_episodes ON media_items (user_id, parent_tmdb_id)
  WHERE item_type = 'Episode' AND deleted_at IS NULL AND gone_at IS NULL;

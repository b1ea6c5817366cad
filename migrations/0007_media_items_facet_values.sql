-- Facet values kept on every row, so that the facets of a large catalogue
-- are counted from one narrow index instead of the wide rows.
-- The resolution label of an item's video tracks: the label of their largest
-- width and largest height, NULL unless both are above 0. It follows the
-- resolution thresholds of the application (largest first); values that are
-- not whole numbers count as 0, so that no write can fail on them.
CREATE OR REPLACE FUNCTION media_resolution_label(video_tracks jsonb) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN (
    SELECT CASE WHEN max_width > 0 AND max_height > 0 THEN CASE
      WHEN max_width >= 7680 OR max_height >= 4320 THEN '8K'
      WHEN max_width >= 3840 OR max_height >= 2160 THEN '4K'
      WHEN max_width >= 2560 OR max_height >= 1440 THEN '2K'
      WHEN max_width >= 1920 OR max_height >= 1080 THEN '1080P'
      WHEN max_width >= 1280 OR max_height >= 720 THEN '720P'
      WHEN max_width >= 854 OR max_height >= 480 THEN '480P'
      ELSE CONCAT(max_width, 'x', max_height) END END
    FROM (SELECT MAX(CASE WHEN track->>'width' ~ '^[[:space:]]*[+-]?[0-9]{1,18}[[:space:]]*$'
                          THEN (track->>'width')::bigint ELSE 0 END) AS max_width,
                 MAX(CASE WHEN track->>'height' ~ '^[[:space:]]*[+-]?[0-9]{1,18}[[:space:]]*$'
                          THEN (track->>'height')::bigint ELSE 0 END) AS max_height
          FROM jsonb_array_elements(CASE WHEN jsonb_typeof(video_tracks) = 'array' THEN video_tracks ELSE '[]' END)
            AS track) AS largest);
-- Kept by the database on every write, whichever instance makes it. Adding
-- it rewrites the table once.
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS resolution_label text
  GENERATED ALWAYS AS (media_resolution_label(video_tracks)) STORED;
-- Every facet's value of the live top-level rows that the catalogue list
-- shows, so that the facets of the list read this index alone.
CREATE INDEX IF NOT EXISTS idx_media_items_facets ON media_items (user_id)
  INCLUDE (id, item_type, production_year, language, resolution_label, tmdb_id, top_tmdb_id, genres, regions)
  WHERE deleted_at IS NULL AND item_type IN ('Movie', 'Series', 'Directory', 'Video')
    AND (item_type = 'Directory' OR parent_id = 0);

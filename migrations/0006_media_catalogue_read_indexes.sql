-- Indexes of the catalogue reads at large sizes.
-- Keyword search matches titles, paths and cast names with ILIKE '%word%';
-- trigram indexes find the candidate rows, the ILIKE itself still decides.
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX IF NOT EXISTS idx_media_items_title_trgm ON media_items
  USING gin (title gin_trgm_ops, original_title gin_trgm_ops);
CREATE INDEX IF NOT EXISTS idx_media_items_path_trgm ON media_items USING gin (path gin_trgm_ops);
-- Every name and original name of an item's cast, one a line: a row whose
-- cast entry matches a keyword matches it here too.
CREATE OR REPLACE FUNCTION media_cast_names(casts jsonb) RETURNS text
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  RETURN (SELECT string_agg(concat_ws(chr(10), entry->>'name', entry->>'originalName'), chr(10))
          FROM jsonb_array_elements(CASE WHEN jsonb_typeof(casts) = 'array' THEN casts ELSE '[]' END) AS entry
          WHERE jsonb_typeof(entry) = 'object');
CREATE INDEX IF NOT EXISTS idx_media_items_cast_names_trgm ON media_items
  USING gin (media_cast_names(casts) gin_trgm_ops);
-- Totals and pages of the catalogue list: its live top-level rows, with the
-- columns of the year, genre and category filters, so that counting them
-- reads this narrow index alone.
CREATE INDEX IF NOT EXISTS idx_media_items_listed ON media_items (user_id, production_year, id DESC)
  INCLUDE (item_type, genres)
  WHERE deleted_at IS NULL AND item_type IN ('Movie', 'Series', 'Directory', 'Video')
    AND (item_type = 'Directory' OR parent_id = 0);

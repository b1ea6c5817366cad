-- The folder view's walk: one path per sub-folder directly in a folder and
-- every path of a file directly in it, for one user's live rows of the given
-- types. `prefix` is the folder with its trailing slash, `past` the folder
-- followed by '0' ('0' follows '/'), which bounds every path below it. It
-- skips over each sub-folder's range of the path index instead of reading
-- every row below the folder; paths compare byte by byte, and the next path
-- after p starts at p || chr(1).
-- A generic plan serves every folder alike and is kept by the session:
-- planning the walk anew on each call took longer than running it.
CREATE OR REPLACE FUNCTION media_folder_walk(owner text, item_types text[], prefix text, past text)
  RETURNS SETOF text LANGUAGE plpgsql STABLE
  SET plan_cache_mode = force_generic_plan AS $$
BEGIN
  RETURN QUERY
  WITH RECURSIVE walk(path) AS (
    (SELECT m.path FROM media_items m
      WHERE m.user_id = owner AND m.deleted_at IS NULL AND m.item_type = ANY(item_types)
        AND m.path ~>=~ prefix AND m.path ~<~ past
      ORDER BY m.path USING ~<~ LIMIT 1)
    UNION ALL
    SELECT (SELECT m.path FROM media_items m
             WHERE m.user_id = owner AND m.deleted_at IS NULL AND m.item_type = ANY(item_types)
               AND m.path ~<~ past AND m.path ~>=~ CASE
                 WHEN strpos(substr(walk.path, length(prefix) + 1), '/') > 1
                 THEN prefix || split_part(substr(walk.path, length(prefix) + 1), '/', 1) || '0'
                 ELSE walk.path || chr(1) END
             ORDER BY m.path USING ~<~ LIMIT 1)
      FROM walk WHERE walk.path IS NOT NULL)
  SELECT walk.path FROM walk WHERE walk.path IS NOT NULL;
END
$$;

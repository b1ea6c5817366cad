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

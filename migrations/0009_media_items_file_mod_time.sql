-- The modification time of a file-backed row's file when its facts (size,
-- duration, tracks, subtitles) were last read, to the microsecond. A scan
-- reads a file's facts again when the walked size or time differs from the
-- recorded ones. Rows stored before this column have no time: a scan keeps
-- their facts while the size agrees and records the walked time then.
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS file_mod_time timestamptz;

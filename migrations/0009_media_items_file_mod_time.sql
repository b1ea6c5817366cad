-- The modification time of a file-backed row's file when its facts (size,
-- duration, tracks, subtitles) were last read, to the microsecond. A scan
-- reads a file's facts again when the walked size or time differs from the
-- recorded ones. Rows stored before this column have no time: a scan
-- compares their size alone, and records the walked time on those whose size
-- agrees (a bounded number a pass), so an upgrade probes nothing again.
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS file_mod_time timestamptz;

-- When a language refresh of the library was last asked for, while it has
-- not ended whole; NULL otherwise. A refresh cut short (the process killed,
-- the database lost) keeps it, and the next start resumes the refresh.
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS language_refresh_requested_at timestamptz;

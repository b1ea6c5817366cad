-- The catalogue: one row per item of a user, and the user's playback state
-- of an item.
CREATE TABLE IF NOT EXISTS media_items (
  id bigserial PRIMARY KEY,
  created_at timestamptz,
  updated_at timestamptz,
  deleted_at timestamptz,
  user_id text NOT NULL,
  path text NOT NULL DEFAULT '',
  parent_id bigint NOT NULL DEFAULT 0,
  file_size bigint NOT NULL DEFAULT 0,
  item_type text NOT NULL,
  title text NOT NULL,
  original_title text NOT NULL DEFAULT '',
  overview text NOT NULL DEFAULT '',
  genres jsonb NOT NULL DEFAULT '[]',
  regions jsonb NOT NULL DEFAULT '[]',
  adult boolean NOT NULL DEFAULT false,
  language text NOT NULL DEFAULT '',
  content_rating text NOT NULL DEFAULT '',
  production_year bigint NOT NULL DEFAULT 0,
  duration_seconds bigint NOT NULL DEFAULT 0,
  vote_average decimal NOT NULL DEFAULT 0,
  tmdb_id text NOT NULL DEFAULT '',
  release_date text NOT NULL DEFAULT '',
  parent_tmdb_id text NOT NULL DEFAULT '',
  top_tmdb_id text NOT NULL DEFAULT '',
  air_date text NOT NULL DEFAULT '',
  season_number bigint NOT NULL DEFAULT 0,
  episode_number bigint NOT NULL DEFAULT 0,
  season_episode_count bigint NOT NULL DEFAULT 0,
  poster text NOT NULL DEFAULT '',
  backdrop text NOT NULL DEFAULT '',
  casts jsonb NOT NULL DEFAULT '[]',
  video_tracks jsonb NOT NULL DEFAULT '[]',
  audio_tracks jsonb NOT NULL DEFAULT '[]',
  subtitles jsonb NOT NULL DEFAULT '[]'
);
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS created_at timestamptz;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS updated_at timestamptz;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS deleted_at timestamptz;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS user_id text NOT NULL;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS path text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS parent_id bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS file_size bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS item_type text NOT NULL;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS title text NOT NULL;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS original_title text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS overview text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS genres jsonb NOT NULL DEFAULT '[]';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS regions jsonb NOT NULL DEFAULT '[]';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS adult boolean NOT NULL DEFAULT false;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS language text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS content_rating text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS production_year bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS duration_seconds bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS vote_average decimal NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS tmdb_id text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS release_date text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS parent_tmdb_id text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS top_tmdb_id text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS air_date text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS season_number bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS episode_number bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS season_episode_count bigint NOT NULL DEFAULT 0;
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS poster text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS backdrop text NOT NULL DEFAULT '';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS casts jsonb NOT NULL DEFAULT '[]';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS video_tracks jsonb NOT NULL DEFAULT '[]';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS audio_tracks jsonb NOT NULL DEFAULT '[]';
ALTER TABLE media_items ADD COLUMN IF NOT EXISTS subtitles jsonb NOT NULL DEFAULT '[]';
CREATE INDEX IF NOT EXISTS idx_media_items_deleted_at ON media_items (deleted_at);
CREATE INDEX IF NOT EXISTS idx_media_items_user_id ON media_items (user_id);
CREATE INDEX IF NOT EXISTS idx_media_items_path ON media_items (path);
CREATE INDEX IF NOT EXISTS idx_media_items_user_parent ON media_items (parent_id);
CREATE INDEX IF NOT EXISTS idx_media_items_library_type_created ON media_items (item_type);
CREATE INDEX IF NOT EXISTS idx_media_items_parent_tmdb_id ON media_items (parent_tmdb_id);
CREATE INDEX IF NOT EXISTS idx_media_items_top_tmdb_id ON media_items (top_tmdb_id);

CREATE TABLE IF NOT EXISTS media_user_states (
  id bigserial PRIMARY KEY,
  created_at timestamptz,
  updated_at timestamptz,
  user_id text NOT NULL,
  media_item_id bigint NOT NULL,
  progress_seconds bigint NOT NULL DEFAULT 0,
  selected_subtitle_id text NOT NULL DEFAULT '',
  selected_audio_id text NOT NULL DEFAULT '',
  last_watched_at timestamptz,
  completed_at timestamptz,
  favorite_at timestamptz,
  CONSTRAINT fk_media_user_states_media_item FOREIGN KEY (media_item_id) REFERENCES media_items (id) ON DELETE CASCADE
);
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS created_at timestamptz;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS updated_at timestamptz;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS user_id text NOT NULL;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS media_item_id bigint NOT NULL;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS progress_seconds bigint NOT NULL DEFAULT 0;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS selected_subtitle_id text NOT NULL DEFAULT '';
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS selected_audio_id text NOT NULL DEFAULT '';
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS last_watched_at timestamptz;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS completed_at timestamptz;
ALTER TABLE media_user_states ADD COLUMN IF NOT EXISTS favorite_at timestamptz;
-- The key is looked up by the tables it joins: an earlier deployment may
-- have given it another name.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_constraint
                 WHERE contype = 'f' AND conrelid = 'media_user_states'::regclass
                   AND confrelid = 'media_items'::regclass) THEN
    ALTER TABLE media_user_states ADD CONSTRAINT fk_media_user_states_media_item
      FOREIGN KEY (media_item_id) REFERENCES media_items (id) ON DELETE CASCADE;
  END IF;
END $$;
CREATE UNIQUE INDEX IF NOT EXISTS idx_media_user_states_user_media ON media_user_states (user_id, media_item_id);
CREATE INDEX IF NOT EXISTS idx_media_user_states_last_watched ON media_user_states (user_id, last_watched_at);
CREATE INDEX IF NOT EXISTS idx_media_user_states_favorite ON media_user_states (user_id, favorite_at);
CREATE INDEX IF NOT EXISTS idx_media_user_states_completed ON media_user_states (user_id, completed_at);

-- Seasons of an earlier deployment kept their episode count in
-- number_of_episodes. Trashed seasons get it too, so that a restored season
-- keeps its count. The obsolete columns go afterwards.
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM information_schema.columns
             WHERE table_schema = current_schema() AND table_name = 'media_items'
               AND column_name = 'number_of_episodes') THEN
    EXECUTE 'UPDATE media_items SET season_episode_count = number_of_episodes '
            'WHERE item_type = ''Season'' AND number_of_episodes > 0';
  END IF;
END $$;
ALTER TABLE media_items DROP COLUMN IF EXISTS number_of_seasons;
ALTER TABLE media_items DROP COLUMN IF EXISTS number_of_episodes;
ALTER TABLE media_user_states DROP COLUMN IF EXISTS play_count;
ALTER TABLE media_user_states DROP COLUMN IF EXISTS duration_seconds;

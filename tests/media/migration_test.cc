/*
 * Runs the catalogue's migrations on a real PostgreSQL schema and checks what they leave behind.
 * The tests first bring the migrated tables back to an older state, by adding columns, dropping
 * constraints or indexes, or writing rows that the present schema refuses, and then call Migrate
 * again. The migrations therefore have to work on a database that already has the tables, and
 * several tests run them twice to show that a second run changes nothing. The merge tests drop the
 * unique index on live file paths before they store copies, and rely on Migrate to fold the copies
 * together.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/domain/media_user_state.h"

namespace media::store {
namespace {
namespace migration_test_cc {

using testing::CatalogueTest;

class CatalogueMigrationTest : public CatalogueTest {
 protected:
  // Runs the embedded migrations together with the fixups. The tests call it with tables and rows
  // already in place, so it has to repair existing data as well as create the schema.
  util::Status Migrate() { return db::RunMigrations(*pool_, db::EmbeddedMigrations(), MigrationFixups()); }

  // Looks only in the current schema, so a table of the same name in another schema doesn't count.
  // A failed query also gives false.
  bool HasColumn(const std::string& table, const std::string& column) {
    auto r = pool_->Exec(
        "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
        "AND table_name = $1 AND column_name = $2",
        {table, column});
    return r && (*r)[0][0].as<int>() == 1;
  }
};

TEST_F(CatalogueMigrationTest, SchemaIndexesAndForeignKey) {
  auto indexes = pool_->Exec(
      "SELECT indexname, indexdef FROM pg_indexes WHERE tablename IN ('media_items', 'media_user_states') "
      "ORDER BY indexname");
  ASSERT_TRUE(indexes);
  std::map<std::string, std::string> defs;
  for (const auto& row : *indexes) defs[row[0].as<std::string>()] = row[1].as<std::string>();
  struct Case {
    // The columns text is the tail of the index definition that PostgreSQL prints, including any
    // INCLUDE list and WHERE condition.
    const char* name;
    const char* columns;
  } cases[] = {
      {"idx_media_items_deleted_at", "(deleted_at)"},
      {"idx_media_items_user_id", "(user_id)"},
      {"idx_media_items_path", "(path)"},
      {"idx_media_items_user_parent", "(parent_id)"},
      {"idx_media_items_library_type_created", "(item_type)"},
      {"idx_media_items_parent_tmdb_id", "(parent_tmdb_id)"},
      {"idx_media_items_top_tmdb_id", "(top_tmdb_id)"},
      {"idx_media_user_states_user_media", "(user_id, media_item_id)"},
      {"idx_media_user_states_last_watched", "(user_id, last_watched_at)"},
      {"idx_media_user_states_favorite", "(user_id, favorite_at)"},
      {"idx_media_user_states_completed", "(user_id, completed_at)"},
      {"idx_media_items_user_path", "(user_id, path text_pattern_ops)"},
      {"idx_media_user_states_media_item", "(media_item_id)"},
      {"idx_media_items_user_type_tmdb", "(user_id, item_type, tmdb_id)"},
      {"idx_media_items_live_user_id",
       "INCLUDE (item_type, parent_id) WHERE ((deleted_at IS NULL) AND (gone_at IS NULL))"},
      {"idx_media_items_genres", "USING gin (genres jsonb_path_ops)"},
      {"idx_media_items_casts", "USING gin (casts jsonb_path_ops)"},
      {"idx_media_items_live_file_path",
       "(user_id, path) WHERE ((deleted_at IS NULL) AND (path <> ''::text) AND (item_type = ANY "
       "(ARRAY['Movie'::text, 'Episode'::text, 'Video'::text])))"},
  };
  for (const auto& c : cases) {
    // The lookup has to come first, since defs[...] would insert an empty definition for a missing
    // index.
    ASSERT_TRUE(defs.contains(c.name)) << c.name;
    // Only the end is compared, so the table, the index method and UNIQUE, which come earlier in
    // the definition, go unnoticed here. Uniqueness is therefore checked separately for the two
    // indexes that depend on it.
    EXPECT_TRUE(defs[c.name].ends_with(c.columns)) << defs[c.name];
  }
  EXPECT_NE(defs["idx_media_user_states_user_media"].find("UNIQUE"), std::string::npos);
  EXPECT_NE(defs["idx_media_items_live_file_path"].find("UNIQUE"), std::string::npos);
  auto fk = pool_->Exec(
      "SELECT confdeltype FROM pg_constraint WHERE conname = 'fk_media_user_states_media_item' AND contype = 'f'");
  ASSERT_TRUE(fk);
  ASSERT_EQ(fk->size(), 1u);
  // PostgreSQL stores ON DELETE CASCADE as c: deleting a media item also deletes the user states
  // that point to it.
  EXPECT_EQ((*fk)[0][0].as<std::string>(), "c");
  EXPECT_TRUE(HasColumn(std::string(domain::MediaUserState::TableName()), "media_item_id"));
}

TEST_F(CatalogueMigrationTest, AdoptsAnEarlierSchemaAndFixesItsData) {
  // An earlier deployment's columns and values.
  ASSERT_TRUE(
      pool_->Exec("ALTER TABLE media_items ADD COLUMN number_of_seasons bigint, ADD COLUMN number_of_episodes bigint; "
                  "ALTER TABLE media_user_states ADD COLUMN play_count bigint, ADD COLUMN duration_seconds bigint"));
  auto live = Item(domain::kMediaItemTypeSeason, "live");
  auto trashed = Item(domain::kMediaItemTypeSeason, "trashed");
  auto episode = Item(domain::kMediaItemTypeEpisode, "episode");
  auto languages = Item(domain::kMediaItemTypeMovie, "zh");
  languages.Language = "zh-CN";
  auto odd_language = Item(domain::kMediaItemTypeMovie, "odd");
  odd_language.Language = "xx-unknown-code";
  auto trashed_language = Item(domain::kMediaItemTypeMovie, "trashed zh");
  trashed_language.Language = "zh-TW";
  // The later checks use positions in this list: 0 and 1 are seasons, 2 is an episode, 3 to 5 are
  // films with a language. 1 and 5 go to the trash next.
  auto items = Insert({live, trashed, episode, languages, odd_language, trashed_language});
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {items[1].ID, items[5].ID}));
  // Every row gets the old count, the episode and the films too, so the result shows that only
  // seasons carry it over into season_episode_count.
  ASSERT_TRUE(pool_->Exec("UPDATE media_items SET number_of_episodes = 12 WHERE user_id = $1", {user_}));
  // Row 3 is the one whose language is rewritten from zh-CN to zh. Its updated_at is read before
  // the migration, because the repair must not look like a change to the item.
  auto updated_before = pool_->Exec("SELECT updated_at::text FROM media_items WHERE id = $1", {items[3].ID});

  ASSERT_OK(Migrate());
  // The first run has dropped the old columns, so the second must cope without them and must not
  // reset the counts already copied.
  ASSERT_OK(Migrate());

  auto rows = pool_->Exec(
      "SELECT id, season_episode_count, language, updated_at::text FROM media_items "
      "WHERE user_id = $1 ORDER BY id",
      {user_});
  ASSERT_TRUE(rows);
  std::vector<int64_t> counts;
  std::vector<std::string> langs;
  for (const auto& row : *rows) {
    counts.push_back(row[1].as<int64_t>());
    langs.push_back(row[2].as<std::string>());
  }
  EXPECT_EQ(counts, (std::vector<int64_t>{12, 12, 0, 0, 0, 0})) << "seasons, trashed ones too";
  // Live rows keep the part before the first hyphen: zh-CN becomes zh and xx-unknown-code becomes
  // xx. The trashed film keeps zh-TW, unlike the trashed season, whose count was still copied.
  EXPECT_EQ(langs, (std::vector<std::string>{"", "", "", "zh", "xx", "zh-TW"}));
  EXPECT_EQ((*rows)[3][3].as<std::string>(), (*updated_before)[0][0].as<std::string>());
  for (const auto& [table, column] :
       std::vector<std::pair<std::string, std::string>>{{"media_items", "number_of_seasons"},
                                                        {"media_items", "number_of_episodes"},
                                                        {"media_user_states", "play_count"},
                                                        {"media_user_states", "duration_seconds"}}) {
    EXPECT_FALSE(HasColumn(table, column)) << column;
  }
  // The user states lose their column of this name, while the one on media_items must survive.
  EXPECT_TRUE(HasColumn("media_items", "duration_seconds"));
}

TEST_F(CatalogueMigrationTest, RepairsListColumnsOfEarlierRows) {
  const char* kListColumns[] = {"genres", "regions", "casts", "video_tracks", "audio_tracks", "subtitles"};
  for (const char* column : kListColumns) {
    // Without this, the NULL values written below would be refused.
    ASSERT_TRUE(pool_->Exec(fmt::format("ALTER TABLE media_items ALTER COLUMN {} DROP NOT NULL", column)));
  }
  auto items = Insert({Item(domain::kMediaItemTypeMovie, "null lists"), Item(domain::kMediaItemTypeMovie, "odd lists"),
                       Item(domain::kMediaItemTypeMovie, "null genre element")});
  ASSERT_TRUE(pool_->Exec(
      "UPDATE media_items SET genres = NULL, regions = NULL, casts = NULL, video_tracks = NULL, audio_tracks = NULL, "
      "subtitles = NULL WHERE id = $1",
      {items[0].ID}));
  // Each value is valid JSON but not an array: an object, a string, a number, a JSON null, a
  // boolean and an empty object. A JSON null is not an SQL NULL, so a repair that looked only for
  // NULL would miss it.
  ASSERT_TRUE(pool_->Exec(
      "UPDATE media_items SET genres = '{\"a\": 1}', regions = '\"CN\"', casts = '3', video_tracks = 'null', "
      "audio_tracks = 'true', subtitles = '{}' WHERE id = $1",
      {items[1].ID}));
  ASSERT_TRUE(pool_->Exec("UPDATE media_items SET genres = '[null, \"Drama\"]' WHERE id = $1", {items[2].ID}));

  ASSERT_OK(Migrate());

  for (const char* column : kListColumns) {
    // The third row is left out because its genres are already an array, which the migration
    // leaves alone. The other two must read as an empty array in all six columns.
    auto rows = pool_->Exec(
        fmt::format("SELECT {0}::text FROM media_items WHERE user_id = $1 AND id <> $2 ORDER BY id", column),
        {user_, items[2].ID});
    ASSERT_TRUE(rows) << column;
    for (const auto& row : *rows) EXPECT_EQ(row[0].as<std::string>(), "[]") << column;
    // The repair must also put back the NOT NULL that the test removed, or later rows could hold
    // NULL again.
    auto not_null = pool_->Exec(
        "SELECT attnotnull FROM pg_attribute WHERE attrelid = 'media_items'::regclass AND attname = $1", {column});
    ASSERT_TRUE(not_null && not_null->size() == 1) << column;
    EXPECT_TRUE((*not_null)[0][0].as<bool>()) << column;
  }
  ASSERT_OK_AND_ASSIGN(auto tiles, store().ListMediaGenreOverviews(user_));
  std::vector<std::string> genres;
  for (const auto& tile : tiles) genres.push_back(tile.Value);
  EXPECT_EQ(genres, (std::vector<std::string>{"", "Drama"})) << "a null element reads as empty";
}

TEST_F(CatalogueMigrationTest, CopiesOfOneFileMergeIntoOneRowAndDissolveEmptiedFolders) {
  // As two instances scanning at once left them, before rows of one file
  // were refused.
  ASSERT_TRUE(pool_->Exec("DROP INDEX idx_media_items_live_file_path"));
  auto film = [&](const std::string& path) { return Item(domain::kMediaItemTypeMovie, "a", path); };
  // Positions 0 to 3 are copies of one file, with 3 trashed next; 4 is a file of its own; 5 and 6
  // have no path and so must not be taken for copies of each other.
  auto copies = Insert(
      {film("/m/a.mkv"), film("/m/a.mkv"), film("/m/a.mkv"), film("/m/a.mkv"), film("/m/b.mkv"), film(""), film("")});
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {copies[3].ID}));
  ASSERT_OK(store().UpsertWatchProgress(user_, copies[0].ID, 10, std::nullopt, std::nullopt));
  ASSERT_OK(store().UpsertWatchProgress(user_, copies[2].ID, 50, std::nullopt, std::nullopt));
  // The state of copy 0 is moved back an hour, which makes the one on copy 2, with progress 50,
  // clearly the later of the two.
  ASSERT_TRUE(pool_->Exec(
      "UPDATE media_user_states SET updated_at = now() - interval '1 hour' WHERE media_item_id = $1", {copies[0].ID}));
  // /p holds a video and the folder item of /p/c, which holds two copies of one video.
  auto p = Insert(Item(domain::kMediaItemTypeDirectory, "p", "/p"));
  auto c = Item(domain::kMediaItemTypeDirectory, "c", "/p/c");
  c.ParentID = p.ID;
  c = Insert(c);
  std::vector<domain::MediaItem> videos{Item(domain::kMediaItemTypeVideo, "v", "/p/v.mp4"),
                                        Item(domain::kMediaItemTypeVideo, "x", "/p/c/x.mp4"),
                                        Item(domain::kMediaItemTypeVideo, "x", "/p/c/x.mp4")};
  videos[0].ParentID = p.ID;
  // Both copies of x start inside /p/c. Once they merge, that folder has one video left and its
  // item goes; /p then has only v besides the former folder and goes too. Both videos end up with
  // parent 0.
  videos[1].ParentID = videos[2].ParentID = c.ID;
  videos = Insert(videos);
  const std::string other = NewUser();
  // The same path under another user is a different file, so this row must neither merge with the
  // copies above nor disappear.
  std::vector<domain::MediaItem> others{film("/m/a.mkv")};
  others[0].UserID = other;
  ASSERT_OK(store().CreateMediaBatch(others));

  ASSERT_OK(Migrate());
  ASSERT_OK(Migrate());

  auto rows = pool_->Exec(
      "SELECT id, path, parent_id, deleted_at IS NOT NULL FROM media_items WHERE user_id = $1 ORDER BY id", {user_});
  ASSERT_TRUE(rows);
  std::vector<std::string> left;
  for (const auto& row : *rows) {
    // One line per row, such as "5 /m/a.mkv parent=0", so that a failure shows the whole remaining
    // catalogue at once. Rows with an empty path have two spaces after the id.
    left.push_back(fmt::format("{} {} parent={}{}", row[0].as<uint64_t>(), row[1].as<std::string>(),
                               row[2].as<uint64_t>(), row[3].as<bool>() ? " trashed" : ""));
  }
  EXPECT_EQ(left, (std::vector<std::string>{
                      fmt::format("{} /m/a.mkv parent=0", copies[0].ID),
                      fmt::format("{} /m/b.mkv parent=0", copies[4].ID),
                      fmt::format("{}  parent=0", copies[5].ID),
                      fmt::format("{}  parent=0", copies[6].ID),
                      fmt::format("{} /p/v.mp4 parent=0", videos[0].ID),
                      fmt::format("{} /p/c/x.mp4 parent=0", videos[1].ID),
                  }))
      << "of films the oldest stays, a trashed copy folds into it too; emptied folder items dissolve upwards; "
         "empty paths stay";
  auto states =
      pool_->Exec("SELECT media_item_id, progress_seconds FROM media_user_states WHERE user_id = $1", {user_});
  ASSERT_TRUE(states);
  ASSERT_EQ(states->size(), 1u);
  // The state with progress 50 came from copy 2, whose row is gone. It must now hang on copy 0;
  // left on the old row, it would have been deleted along with it.
  EXPECT_EQ((*states)[0][0].as<uint64_t>(), copies[0].ID);
  EXPECT_EQ((*states)[0][1].as<int64_t>(), 50) << "progress of the state written last, none being watched";
  ASSERT_OK_AND_ASSIGN(auto others_left, store().CountAllMediaItems(other));
  EXPECT_EQ(others_left, 1);

  // The index dropped at the start must be back after the migration, and /m/b.mkv still has a live
  // row.
  std::vector<domain::MediaItem> copy{film("/m/b.mkv")};
  auto refused = store().CreateMediaBatch(copy);
  EXPECT_FALSE(refused) << "a second live row of a file is refused";
}

// What a user set on copies of one file, as two instances once stored them,
// each copy with a state of its own; times are seconds.
struct CopyState {
  // Zero in last_watched, completed or favorite is stored as NULL, and an empty subtitle or audio
  // means that no track was chosen. The created and updated times are written as they stand.
  int64_t progress = 0;
  int64_t last_watched = 0;  // 0: null
  int64_t completed = 0;
  int64_t favorite = 0;
  std::string subtitle;
  std::string audio;
  int64_t created = 0;
  int64_t updated = 0;
};
struct FileCopy {
  std::string_view type;
  bool trashed = false;
  // Without a value the copy has no state row at all, which differs from a state whose fields are
  // all zero.
  std::optional<CopyState> state;
};

TEST_F(CatalogueMigrationTest, MergedCopiesKeepWhatTheUserSetOnEach) {
  using namespace domain;
  // A live row stays before a trashed one, then a film or episode before a plain video, then the
  // lowest id. In the first case the film stays although its id is higher; in the fifth the live
  // video stays although the other copy is a film, because that one is trashed.
  struct Case {
    std::string name;
    std::vector<FileCopy> copies;  // inserted in this order, so ids ascend
    size_t stays;                  // the copy that is left
    // Progress and last watched come from the state watched last; completion and favourite are
    // each the latest of any copy; created is the earliest and updated the latest. In the second
    // case the state watched at 3000 gives progress 20 and audio a2. It has no subtitle, so s3 is
    // taken from the state watched at 2000 rather than s1 from 1000. Created is 100 from the first
    // copy and updated 3500 from the third.
    std::optional<CopyState> want;
  } cases[] = {
      {"a video watched to the end and a favourite, then its film copy watched for ten minutes",
       {{kMediaItemTypeVideo, false, CopyState{7200, 1000, 1000, 1100, "", "", 900, 1100}},
        {kMediaItemTypeMovie, false, CopyState{600, 2000, 0, 0, "", "", 1900, 2000}}},
       1,
       CopyState{600, 2000, 1000, 1100, "", "", 900, 2000}},
      {"tracks of the state watched last, else any chosen",
       {{kMediaItemTypeVideo, false, CopyState{10, 1000, 0, 0, "s1", "a1", 100, 1000}},
        {kMediaItemTypeEpisode, false, CopyState{20, 3000, 0, 0, "", "a2", 200, 3000}},
        {kMediaItemTypeVideo, false, CopyState{30, 2000, 0, 0, "s3", "", 300, 3500}}},
       1,
       CopyState{20, 3000, 0, 0, "s3", "a2", 100, 3500}},
      {"the latest completion and favourite, whichever copy holds them",
       {{kMediaItemTypeMovie, false, CopyState{50, 5000, 1000, 4000, "", "", 100, 5000}},
        {kMediaItemTypeMovie, false, CopyState{70, 4000, 3000, 2000, "", "", 200, 4000}}},
       0,
       CopyState{50, 5000, 3000, 4000, "", "", 100, 5000}},
      {"a state that was never watched gives way to one that was",
       {{kMediaItemTypeMovie, false, CopyState{0, 0, 0, 6000, "", "", 100, 6000}},
        {kMediaItemTypeVideo, false, CopyState{300, 1000, 0, 0, "", "", 200, 1000}}},
       0,
       CopyState{300, 1000, 0, 6000, "", "", 100, 6000}},
      {"a trashed film copy folds into the live video row",
       {{kMediaItemTypeMovie, true, CopyState{100, 1000, 1000, 1000, "s1", "", 100, 1000}},
        {kMediaItemTypeVideo, false, std::nullopt}},
       1,
       CopyState{100, 1000, 1000, 1000, "s1", "", 100, 1000}},
      {"no states at all",
       {{kMediaItemTypeVideo, false, std::nullopt}, {kMediaItemTypeMovie, false, std::nullopt}},
       1,
       std::nullopt},
  };
  // The unique index would refuse a second live row at the same path.
  ASSERT_TRUE(pool_->Exec("DROP INDEX idx_media_items_live_file_path"));
  std::vector<std::vector<MediaItem>> stored;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<MediaItem> rows;
    for (const auto& copy : cases[i].copies) {
      // The case's index goes into the path, /m/0.mkv for the first, so that copies merge only
      // within their own case. Inserting one row at a time gives ids in the order listed.
      rows.push_back(Insert(Item(copy.type, "a", fmt::format("/m/{}.mkv", i))));
      if (copy.trashed) {
        ASSERT_OK(store().SoftDeleteMediaByIDs(user_, {rows.back().ID}));
      }
      if (!copy.state) continue;
      const CopyState& st = *copy.state;
      // Written in SQL so that the test can set the created and updated times itself. nullif turns
      // a 0 into NULL before to_timestamp can make it 1970.
      ASSERT_TRUE(pool_->Exec(
          "INSERT INTO media_user_states (created_at, updated_at, user_id, media_item_id, progress_seconds, "
          "last_watched_at, completed_at, favorite_at, selected_subtitle_id, selected_audio_id) VALUES ("
          "to_timestamp($1), to_timestamp($2), $3, $4, $5, to_timestamp(nullif($6, 0)), to_timestamp(nullif($7, 0)), "
          "to_timestamp(nullif($8, 0)), $9, $10)",
          {st.created, st.updated, user_, rows.back().ID, st.progress, st.last_watched, st.completed, st.favorite,
           st.subtitle, st.audio}));
    }
    stored.push_back(std::move(rows));
  }
  // Trashed copies of a file without a live row stay as they are.
  auto trashed_only =
      Insert({Item(kMediaItemTypeMovie, "t", "/m/trash.mkv"), Item(kMediaItemTypeMovie, "t", "/m/trash.mkv")});
  ASSERT_OK(store().SoftDeleteMediaByIDs(user_, IDs(trashed_only)));

  ASSERT_OK(Migrate());

  // Turns a time back into the numbers of CopyState, with 0 for null, so that it compares directly
  // with the wanted values.
  auto seconds = [](const std::optional<util::SysTime>& t) {
    return t ? std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count() : 0;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // There is no condition on deleted_at, so a trashed copy that was left behind would be counted
    // too.
    auto rows = pool_->Exec("SELECT id FROM media_items WHERE user_id = $1 AND path = $2",
                            {user_, fmt::format("/m/{}.mkv", i)});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u) << c.name;
    EXPECT_EQ((*rows)[0][0].as<uint64_t>(), stored[i][c.stays].ID) << c.name;
    // Asks for the states of every copy stored, not just the one that stays, so a second state on
    // any of them would show up in the size check below.
    ASSERT_OK_AND_ASSIGN(auto states, store().ListMediaStates(user_, IDs(stored[i])));
    if (!c.want) {
      EXPECT_TRUE(states.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(states.size(), 1u) << c.name;
    const MediaUserState& got = states.begin()->second;
    EXPECT_EQ(got.MediaItemID, stored[i][c.stays].ID) << c.name;
    EXPECT_EQ(got.ProgressSeconds, c.want->progress) << c.name;
    EXPECT_EQ(seconds(got.LastWatchedAt), c.want->last_watched) << c.name;
    EXPECT_EQ(seconds(got.CompletedAt), c.want->completed) << c.name;
    EXPECT_EQ(seconds(got.FavoriteAt), c.want->favorite) << c.name;
    EXPECT_EQ(got.SelectedSubtitleID, c.want->subtitle) << c.name;
    EXPECT_EQ(got.SelectedAudioID, c.want->audio) << c.name;
    EXPECT_EQ(seconds(got.CreatedAt), c.want->created) << c.name;
    EXPECT_EQ(seconds(got.UpdatedAt), c.want->updated) << c.name;
  }
  // Both rows must still be there: copies merge only where a live row of the file exists to take
  // them in.
  ASSERT_OK_AND_ASSIGN(auto trash, store().ListMediaByIDs(user_, IDs(trashed_only), true));
  EXPECT_EQ(trash.size(), 2u);
}

TEST_F(CatalogueMigrationTest, ForeignKeyOfAnEarlierNameIsKept) {
  ASSERT_TRUE(pool_->Exec(
      "ALTER TABLE media_user_states RENAME CONSTRAINT fk_media_user_states_media_item TO fk_media_items_states"));
  ASSERT_OK(Migrate());
  // Finds the keys by the two tables they connect rather than by name; a second key added under
  // the current name would make two rows.
  auto keys = pool_->Exec(
      "SELECT conname FROM pg_constraint WHERE contype = 'f' AND conrelid = 'media_user_states'::regclass "
      "AND confrelid = 'media_items'::regclass");
  // The name is put back before the checks, since a failed ASSERT leaves the test at once and the
  // constraint would keep its old name.
  ASSERT_TRUE(pool_->Exec(
      "ALTER TABLE media_user_states RENAME CONSTRAINT fk_media_items_states TO fk_media_user_states_media_item"));
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 1u) << "no second key";
  EXPECT_EQ((*keys)[0][0].as<std::string>(), "fk_media_items_states");
}

}  // namespace migration_test_cc
}  // namespace
}  // namespace media::store

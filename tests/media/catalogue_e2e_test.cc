/*
 * Runs video files through the real path from disk to catalogue: ffprobe reads them, the metadata
 * provider matches them against a fake TMDB server, and the rows are stored in the test database.
 * The fixture points the library home and the TMDB cache into a temporary directory, then builds
 * one operator on the shared pool for the test's own user. Each test places a video and a subtitle
 * file, builds and stores the items for that path, and checks the rows as read back. The ffmpeg
 * and ffprobe programs have to be installed.
 */
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>

#include "catalogue_fixture.h"
#include "media/command/meta_providers.h"
#include "media/command/operator.h"
#include "media/domain/media_item_type.h"
#include "mediameta/provider.h"
#include "mediaprobe/provider.h"
#include "settings/store/store.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/config.h"

namespace media::testing {
namespace {
namespace catalogue_e2e_test_cc {

namespace fs = std::filesystem;
using domain::MediaItem;

// C linkage makes this name the process's own environment table despite the enclosing namespaces.
// It is passed on so that ffmpeg starts with the same environment.
extern "C" char** environ;

// A video as long as the fixture film (32x32 at 1 fps with a silent English sound track):
// long enough for the matcher to take a film title for a feature film.
void MakeFeatureLengthVideo(const std::string& out) {
  // The silent sound source has no end of its own, so -t is what stops the encoding at 8340
  // seconds. The two maps take the picture from the first input and the sound from the second.
  std::vector<std::string> args{"ffmpeg",
                                "-v",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                "color=c=black:s=32x32:r=1:d=8340",
                                "-f",
                                "lavfi",
                                "-i",
                                "anullsrc=r=8000:cl=mono",
                                "-t",
                                "8340",
                                "-map",
                                "0:v",
                                "-map",
                                "1:a",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "8k",
                                "-metadata:s:a:0",
                                "language=eng",
                                out};
  // The pointers lead into the strings of args, so args must stay alive and unchanged until the
  // spawn call returns. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks the program up in PATH and returns the error number itself instead of
  // setting errno.
  ASSERT_EQ(posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  // Waiting for the exit ensures that the file is complete before it is copied. The exit code has
  // a meaning only if the process ended normally, so WIFEXITED is tested first.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ffmpeg failed";
}

const char kSrt[] = "1\n00:00:00,000 --> 00:00:01,000\n你好，世界。这是一个中文字幕文件。\n\n";

// Real files probed by ffprobe, matched through the metadata provider
// against the fake TMDB, stored in the real catalogue.
class CatalogueEndToEndTest : public CatalogueTest {
 protected:
  void SetUp() override {
    // The base sets pool_ and user_, which the operator below is built from, so it has to run
    // first.
    CatalogueTest::SetUp();
    // PlaceVideo writes under this same directory, in a folder named after the user. The two must
    // agree, or the operator would look for the files elsewhere.
    setenv("ZEQ_MOVIE_HOME_ROOT", (tmp_.path() + "/home").c_str(), 1);
    setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", (tmp_.path() + "/cache").c_str(), 1);
    util::Config config = util::GetDefaultConfig();
    config.TMDB.APIKey = testsupport::FakeTMDB::kAPIKey;
    config.TMDB.Language = "zh-CN";
    // Sends the provider's requests to the fake server, which also records them for the language
    // check in the film test.
    config.TMDB.BaseURL = tmdb_.BaseURL();
    config.TMDB.TimeoutMS = 10000;
    auto provider = mediameta::NewProvider(config);
    ASSERT_TRUE(provider) << provider.error().message();
    provider_ = *provider;
    op_ = std::make_shared<command::MediaOperator>(command::MediaOperator{
        .UserID = user_,
        .Store = std::make_shared<store::Store>(pool_),
        .MetaProcessor = command::NewMediaMetaProcessorWithProvidersAndSettingsStore(
            user_, command::NewMetaProviderOf(provider_), command::NewProbeProviderOf(prober_),
            std::make_shared<settings::store::Store>(pool_)),
        .EventPublisher = event::NewMediaItemEventPublisher(user_),
    });
  }
  void TearDown() override {
    // Environment variables belong to the whole process, so later tests in this binary would
    // otherwise inherit these paths.
    unsetenv("ZEQ_MOVIE_HOME_ROOT");
    unsetenv("ZEQ_MOVIE_TMDB_CACHE_DIR");
  }

  // Copies a video into the home with a subtitle file beside it.
  void PlaceVideo(const std::string& source, const std::string& rel, const std::string& subtitle_rel) {
    // The leading slash is cut off because appending an absolute path with the / operator would
    // discard everything before it. "/films/a.mkv" thus lands in home, then the user's folder,
    // then films/a.mkv.
    fs::path target = fs::path(tmp_.path()) / "home" / user_ / rel.substr(1);
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target);
    tmp_.Write("home/" + user_ + subtitle_rel, kSrt);
  }

  // Relies on CreateMediaBatch writing the new ids into the built items, which are then used to
  // read each row back. The rows keep the order in which the items were built. A row that can't be
  // read is left out, so callers check the size before indexing.
  std::vector<MediaItem> BuildAndStore(const std::string& path) {
    auto built = op_->BuildMediaItemsForPath(path);
    EXPECT_TRUE(built) << built.error().message();
    if (!built) return {};
    auto created = op_->CreateMediaBatch(*built);
    EXPECT_TRUE(created) << created.error().message();
    std::vector<MediaItem> stored;
    for (const auto& item : *built) {
      auto row = store().GetMediaByID(user_, item.ID);
      EXPECT_TRUE(row) << item.ItemType;
      if (row) stored.push_back(*row);
    }
    return stored;
  }

  static std::vector<std::string> SubtitleIDs(const MediaItem& item) {
    std::vector<std::string> ids;
    for (const auto& s : item.Subtitles) ids.push_back(s.ID);
    return ids;
  }

  // Members are destroyed in reverse order, so the operator and the provider are gone before the
  // fake server and the directory they use.
  testsupport::TempDir tmp_;
  testsupport::FakeTMDB tmdb_;
  mediaprobe::Provider prober_ = mediaprobe::NewProvider(mediaprobe::ProbeWithFFProbe);
  std::shared_ptr<mediameta::Provider> provider_;
  std::shared_ptr<command::MediaOperator> op_;
};

TEST_F(CatalogueEndToEndTest, FilmFileBecomesAMatchedFilmRow) {
  // The source film lies outside the home folder, so the scan sees just the copy, and its size can
  // still be compared below.
  const std::string feature = tmp_.path() + "/feature.mkv";
  MakeFeatureLengthVideo(feature);
  PlaceVideo(feature, "/films/Fight Club (1999).mkv", "/films/Fight Club (1999).zh.srt");
  // Paths given to the operator start at the user's home, not at the root of the file system.
  auto rows = BuildAndStore("/films/Fight Club (1999).mkv");
  ASSERT_EQ(rows.size(), 1u);
  const MediaItem& film = rows[0];
  EXPECT_EQ(film.ItemType, "Movie");
  EXPECT_EQ(film.TmdbID, "550");
  EXPECT_FALSE(film.Title.empty());
  EXPECT_FALSE(film.Casts.empty());
  EXPECT_EQ(film.Path, "/films/Fight Club (1999).mkv");
  EXPECT_EQ(film.FileSize, static_cast<int64_t>(fs::file_size(feature)));
  EXPECT_EQ(film.DurationSeconds, 8340) << "the probe's duration wins over the TMDB runtime";
  ASSERT_EQ(film.VideoTracks.size(), 1u);
  EXPECT_EQ(film.VideoTracks[0].Format, "h264");
  EXPECT_EQ(film.VideoTracks[0].Width, 32);
  ASSERT_EQ(film.AudioTracks.size(), 1u);
  EXPECT_EQ(film.AudioTracks[0].Language, "en");
  ASSERT_EQ(film.Subtitles.size(), 1u);
  // The id of a subtitle file is "external:" followed by its path in the library.
  EXPECT_EQ(film.Subtitles[0].ID, "external:/films/Fight Club (1999).zh.srt");
  EXPECT_EQ(film.Subtitles[0].Language, "zh");
  // Alternative titles and translations cover every language; all else is asked in the user's.
  for (const auto& request : tmdb_.Requests()) {
    // These two requests are exempt from the check; any other request must carry a language
    // parameter.
    if (request.path.ends_with("/alternative_titles") || request.path.ends_with("/translations")) continue;
    auto it = request.query.find("language");
    ASSERT_NE(it, request.query.end()) << request.path;
    EXPECT_EQ(it->second, "zh-CN") << request.path;
  }
}

TEST_F(CatalogueEndToEndTest, EpisodeFileBecomesAnEpisodeWithItsSeriesAndSeason) {
  const std::string path = "/tv/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv";
  PlaceVideo(testsupport::TestVideo("multitrack.mkv"), path,
             "/tv/Game of Thrones/Season 1/Game.of.Thrones.S01E02.zh.srt");
  auto rows = BuildAndStore(path);
  // One episode file yields three rows, parents first. The season points to the series through
  // TopTmdbID, and the episode points to the season through ParentTmdbID and to the series through
  // TopTmdbID.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ItemType, "Series");
  EXPECT_EQ(rows[0].TmdbID, "1399");
  EXPECT_EQ(rows[1].ItemType, "Season");
  EXPECT_EQ(rows[1].TopTmdbID, "1399");
  EXPECT_EQ(rows[1].SeasonNumber, 1);
  const MediaItem& episode = rows[2];
  EXPECT_EQ(episode.ItemType, "Episode");
  EXPECT_EQ(episode.ParentTmdbID, rows[1].TmdbID);
  EXPECT_EQ(episode.TopTmdbID, "1399");
  EXPECT_EQ(episode.SeasonNumber, 1);
  EXPECT_EQ(episode.EpisodeNumber, 2);
  EXPECT_FALSE(episode.Title.empty());
  EXPECT_GT(episode.FileSize, 0);
  EXPECT_EQ(episode.DurationSeconds, 1);
  ASSERT_EQ(episode.AudioTracks.size(), 2u);
  EXPECT_EQ(episode.AudioTracks[0].Language, "en");
  EXPECT_EQ(episode.AudioTracks[1].Language, "ja");
  // Tracks inside the video come before the subtitle file beside it.
  EXPECT_EQ(SubtitleIDs(episode),
            (std::vector<std::string>{"embedded:3", "embedded:4",
                                      "external:/tv/Game of Thrones/Season 1/Game.of.Thrones.S01E02.zh.srt"}));
}

}  // namespace catalogue_e2e_test_cc
}  // namespace
}  // namespace media::testing

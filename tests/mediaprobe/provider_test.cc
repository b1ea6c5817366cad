/*
 * The provider is tested as a thin layer over a probe function: the shared instance is fetched
 * from several threads and then probes a real video, while providers built from lambdas show that
 * descriptors, results and errors pass through unchanged. The first test needs ffprobe on PATH and
 * a sample video.
 */
#include "mediaprobe/provider.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "mediaprobe/ffprobe/prober.h"
#include "support/test_videos.h"
#include "util/unique_fd.h"

namespace mediaprobe {
namespace {
namespace provider_test_cc {

TEST(Provider, ProcessWideInstanceIsCreatedOnce) {
  std::vector<const Provider*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and the vector never grows meanwhile, so no lock is
  // needed; the joins below must come before the slots are read.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &GetInstance(); });
  for (auto& t : threads) t.join();
  for (const Provider* p : seen) EXPECT_EQ(p, &GetInstance());
  // With ffprobe on PATH, start-up succeeds and the instance really probes.
  ASSERT_TRUE(ffprobe::FFProbeProgram().has_value());
  auto init = Init();
  EXPECT_TRUE(init.has_value()) << init.error().message();
  // Init must not replace the instance, as callers may already hold a reference to it.
  EXPECT_EQ(&GetInstance(), seen[0]);
  util::UniqueFd video(::open(testsupport::TestVideo("sdr_h264.mp4").c_str(), O_RDONLY | O_CLOEXEC));
  auto info = GetInstance().Probe(util::Context::Background(), video.get());
  ASSERT_TRUE(info.has_value()) << info.error().message();
  EXPECT_TRUE(info->CanPlay);
}

TEST(Provider, PassesResultsAndErrorsThrough) {
  // A provider without a function reports an error instead of calling it, so the number 7 need not
  // be an open descriptor.
  EXPECT_EQ(NewProvider(nullptr).Probe(util::Context::Background(), 7).error().message(),
            "media probe provider is nil");

  auto failing = NewProvider([](const util::Context&, int video) -> util::Result<model::MediaInfo> {
    return util::Fail("video probe failed: " + std::to_string(video));
  });
  EXPECT_EQ(failing.Probe(util::Context::Background(), 8).error().message(), "video probe failed: 8");

  // Starts at a value the call doesn't pass, so 9 can only come from the lambda, which holds this
  // variable by reference.
  int seen = -1;
  auto working = NewProvider([&](const util::Context&, int video) -> util::Result<model::MediaInfo> {
    seen = video;
    model::MediaInfo info;
    info.CanPlay = true;
    return info;
  });
  auto info = working.Probe(util::Context::Background(), 9);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->CanPlay);
  EXPECT_EQ(seen, 9);
}

}  // namespace provider_test_cc
}  // namespace
}  // namespace mediaprobe

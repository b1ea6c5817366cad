/*
 * Pins which kind of pass a Scheduler hands out next. The request calls leave work pending, Begin
 * picks a kind and makes it active, and Finish reports whether another request is waiting. Each
 * test builds its own Scheduler, so no state carries over between them.
 */
#include <gtest/gtest.h>

#include "medialib/runtime/scan_scheduler.h"

namespace medialib::scantask {
namespace {
namespace scheduler_test_cc {

const Type kFs(kFilesystemScan);
const Type kLang(kMetadataLanguageRefresh);

TEST(Scheduler, NothingRequestedBeginsAFileSystemPass) {
  Scheduler s;
  EXPECT_EQ(s.Begin(), kFs);
  EXPECT_FALSE(s.Finish(kFs));
}

TEST(Scheduler, LanguageRefreshDropsFileSystemRequestsWhileWaitingAndRunning) {
  Scheduler s;
  s.RequestLanguageRefresh();
  EXPECT_FALSE(s.RequestFilesystemScan());
  EXPECT_EQ(s.Begin(), kLang);
  EXPECT_FALSE(s.RequestFilesystemScan());
  EXPECT_FALSE(s.Finish(kLang));
  EXPECT_TRUE(s.RequestFilesystemScan());
  EXPECT_EQ(s.Begin(), kFs);
}

TEST(Scheduler, LanguageRefreshReplacesAPendingPass) {
  Scheduler s;
  EXPECT_TRUE(s.RequestFilesystemScan());
  s.RequestLanguageRefresh();
  EXPECT_EQ(s.Begin(), kLang);
  EXPECT_FALSE(s.Finish(kLang));
  EXPECT_EQ(s.Begin(), kFs);  // the replaced request is gone: this is the periodic pass
}

TEST(Scheduler, RequestDuringAPassIsPendingAtItsEnd) {
  Scheduler s;
  EXPECT_EQ(s.Begin(), kFs);
  EXPECT_TRUE(s.RequestFilesystemScan());
  // A repeated request is accepted but merges with the pending one: after one more pass, Finish
  // returns false.
  EXPECT_TRUE(s.RequestFilesystemScan());
  EXPECT_TRUE(s.Finish(kFs));
  EXPECT_EQ(s.Begin(), kFs);
  EXPECT_FALSE(s.Finish(kFs));
}

TEST(Scheduler, FinishOfAnotherKindKeepsTheActiveOne) {
  Scheduler s;
  s.RequestLanguageRefresh();
  EXPECT_EQ(s.Begin(), kLang);
  EXPECT_FALSE(s.Finish(kFs));
  EXPECT_FALSE(s.RequestFilesystemScan());  // the refresh is still active
  s.RequestLanguageRefresh();
  // Finish of the wrong kind still reports the pending refresh, but only Finish(kLang) ends the
  // active one.
  EXPECT_TRUE(s.Finish(kFs));
  EXPECT_TRUE(s.Finish(kLang));
  EXPECT_EQ(s.Begin(), kLang);
}

}  // namespace scheduler_test_cc
}  // namespace
}  // namespace medialib::scantask

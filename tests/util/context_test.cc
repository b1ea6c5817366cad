/*
 * Exercises cancellation contexts, the bounded queue that can wait on one, and the error type that
 * says why a context ended. The context cases build chains from Context::Background(), end them by
 * a cancel call or by the clock, and read the outcome from the context or a descendant. The queue
 * cases pit a second thread against the test thread and join it before the final checks. The error
 * cases show that identity survives wrapping independently of the message text.
 */
#include "util/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "util/bounded_queue.h"

namespace util {
namespace {
namespace context_test_cc {

using namespace std::chrono_literals;

TEST(Context, CancelVersusDeadline) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Err().has_value());
  cancel();
  // Cancelling again is allowed and leaves the context done with the same error.
  cancel();
  ASSERT_TRUE(ctx.Done());
  EXPECT_EQ(ctx.Err()->message(), "context canceled");
  EXPECT_TRUE(ctx.Err()->Is(kErrCanceled));

  auto timed = WithTimeout(Context::Background(), 20ms);
  // WaitFor gives true if the context ended within the span and false if the span ran out first.
  // The 5s is just an upper bound; the 20ms timer ends the wait.
  EXPECT_TRUE(timed.ctx.WaitFor(5s));
  EXPECT_EQ(timed.ctx.Err()->message(), "context deadline exceeded");
  EXPECT_TRUE(timed.ctx.Err()->Is(kErrDeadlineExceeded));
  EXPECT_TRUE(Error::Wrap("video probe failed", *timed.ctx.Err()).Is(kErrDeadlineExceeded));

  auto past = WithDeadline(Context::Background(), Context::Clock::now() - 1s);
  EXPECT_TRUE(past.ctx.Done());
  EXPECT_TRUE(Context::Background().WaitFor(1ms) == false);
}

TEST(Context, ChildrenEndWithTheirParent) {
  auto parent = WithCancel(Context::Background());
  auto child = WithTimeout(parent.ctx, 1h);
  auto grandchild = WithCancel(child.ctx);
  std::atomic<int> fired = 0;
  // The handle has to stay alive, because destroying it unregisters the callback. The count is
  // read right after cancel() without waiting, so callbacks must have run by the time cancel()
  // returns.
  auto callback = grandchild.ctx.OnDone([&] { ++fired; });
  parent.cancel();
  EXPECT_TRUE(grandchild.ctx.Done());
  EXPECT_EQ(grandchild.ctx.Err()->message(), "context canceled");
  EXPECT_EQ(fired, 1);
  // A deadline inherited from the parent cannot be extended.
  auto short_parent = WithTimeout(Context::Background(), 10ms);
  // The child asks for an hour but keeps the parent's 10ms deadline, so the wait below ends long
  // before 5s.
  auto long_child = WithTimeout(short_parent.ctx, 1h);
  EXPECT_LE(*long_child.ctx.Deadline(), *short_parent.ctx.Deadline());
  EXPECT_TRUE(long_child.ctx.WaitFor(5s));
  EXPECT_TRUE(long_child.ctx.Err()->Is(kErrDeadlineExceeded));
}

TEST(Context, DoneCallbacks) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int a = 0, b = 0;
  auto first = ctx.OnDone([&] { ++a; });
  {
    auto second = ctx.OnDone([&] { ++b; });
  }  // unregistered
  cancel();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  int late = 0;
  // Registering on a context that is already done runs the callback before OnDone returns.
  auto after = ctx.OnDone([&] { ++late; });
  EXPECT_EQ(late, 1);
  EXPECT_FALSE(first.Stop());
}

TEST(Context, WaitWakesOnCancelFromAnotherThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The thread holds its own copy of cancel. Wait must return whether the cancel lands before or
  // after it starts.
  std::thread t([c = cancel] { c(); });
  ctx.Wait();
  t.join();
  EXPECT_TRUE(ctx.Done());
}

ContextKey<std::string> kNameKey{"name"};
ContextKey<int> kCountKey{"count"};

TEST(Context, Values) {
  Context ctx = WithValue(Context::Background(), kNameKey, std::string("Movies/a.mkv"));
  // Lookup climbs from child to ancestors, through the cancel layer too. A value added below ctx
  // stays invisible to ctx itself.
  auto child = WithCancel(WithValue(ctx, kCountKey, 3));
  ASSERT_NE(child.ctx.Value(kNameKey), nullptr);
  EXPECT_EQ(*child.ctx.Value(kNameKey), "Movies/a.mkv");
  EXPECT_EQ(*child.ctx.Value(kCountKey), 3);
  EXPECT_EQ(ctx.Value(kCountKey), nullptr);
}

TEST(BoundedQueue, PushPopClose) {
  BoundedQueue<int> q(2);
  EXPECT_TRUE(q.TryPush(1));
  EXPECT_TRUE(q.TryPush(2));
  EXPECT_FALSE(q.TryPush(3));
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_EQ(q.PopFor(1ms), 2);
  EXPECT_EQ(q.PopFor(1ms), std::nullopt);

  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) q.Push(i);
    q.Close();
  });
  // Close does not discard queued items: Pop drains them first and then gives nullopt, which ends
  // the loop. The sum 0 + ... + 99 = 4950 shows that none was lost despite a capacity of 2.
  int sum = 0;
  while (auto v = q.Pop()) sum += *v;
  producer.join();
  EXPECT_EQ(sum, 4950);
  EXPECT_FALSE(q.Push(1));
  EXPECT_FALSE(q.TryPush(1));
}

TEST(BoundedQueue, PopEndsWithContext) {
  BoundedQueue<int> q(1);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(10ms);
    c();
  });
  EXPECT_EQ(q.Pop(ctx), std::nullopt);
  t.join();
  EXPECT_TRUE(q.TryPush(1));
  // The one slot is taken, so this push would have to wait, and the ended context makes it fail
  // instead.
  EXPECT_FALSE(q.Push(2, ctx));
}

TEST(Error, WrapKeepsIdentity) {
  Error base(kErrNotFound);
  Error wrapped = Error::Wrap("get item failed", Error::Wrap("query", base));
  EXPECT_EQ(wrapped.message(), "get item failed: query: not found");
  EXPECT_TRUE(wrapped.Is(kErrNotFound));
  EXPECT_FALSE(wrapped.Is(kErrInvalidRequest));
  // Equal text is not enough: Is compares identities, and this error was built from a plain
  // string.
  EXPECT_FALSE(Error("not found").Is(kErrNotFound));
}

TEST(Error, WrapUnderAnIdentityKeepsBoth) {
  Error wrapped = Error::Wrap(kErrInvalidRequest, Error::Wrap("query", Error(kErrNotFound)));
  EXPECT_EQ(wrapped.message(), "invalid request: query: not found");
  EXPECT_TRUE(wrapped.Is(kErrInvalidRequest));
  EXPECT_TRUE(wrapped.Is(kErrNotFound));
  EXPECT_FALSE(wrapped.Is(kErrCanceled));
}

}  // namespace context_test_cc
}  // namespace
}  // namespace util

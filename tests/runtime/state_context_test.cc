/*
 * Checks a registry of named, cancellable contexts. Creating a name cancels the context held under
 * it before, and cancelling a name also removes it from the registry. The tests keep the returned
 * contexts, so they can still read Done after the manager has dropped the entry.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/statectx/state_context_manager.h"

namespace runtime::statectx {
namespace {
namespace state_context_test_cc {

TEST(StateContexts, OneLiveContextPerName) {
  StateContextManager m;
  util::Context first = m.CreateOrReplaceStateContext("TaskExecution");
  EXPECT_TRUE(m.IsStateActive("TaskExecution"));
  util::Context second = m.CreateOrReplaceStateContext("TaskExecution");
  EXPECT_TRUE(first.Done());
  EXPECT_FALSE(second.Done());
  auto found = m.GetStateContext("TaskExecution");
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(found->Done());
  m.CancelState("TaskExecution");
  EXPECT_TRUE(second.Done());
  EXPECT_FALSE(m.IsStateActive("TaskExecution"));
  EXPECT_FALSE(m.GetStateContext("TaskExecution").has_value());

  util::Context other = m.CreateOrReplaceStateContext("other");
  // Cancelling an unknown name must be harmless and leave other entries live.
  m.CancelState("nosuch");
  EXPECT_FALSE(other.Done());
  EXPECT_EQ(m.GetAllStates(), std::vector<std::string>{"other"});
}

TEST(StateContexts, CancelAllKeepsTheRootShutdownRenewsIt) {
  StateContextManager m;
  util::Context a = m.CreateOrReplaceStateContext("a");
  util::Context b = m.CreateOrReplaceStateContext("b");
  auto keys = m.GetAllStates();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  m.CancelAll();
  EXPECT_TRUE(a.Done());
  EXPECT_TRUE(b.Done());
  EXPECT_TRUE(m.GetAllStates().empty());
  util::Context c = m.CreateOrReplaceStateContext("c");
  EXPECT_FALSE(c.Done());

  m.Shutdown();
  EXPECT_TRUE(c.Done());
  EXPECT_FALSE(m.GetStateContext("c").has_value());
  // A context derived from the root that Shutdown cancelled would be done from the start, so d
  // being live shows that a new root is in use.
  util::Context d = m.CreateOrReplaceStateContext("c");
  EXPECT_FALSE(d.Done());
  EXPECT_TRUE(m.IsStateActive("c"));
}

}  // namespace state_context_test_cc
}  // namespace
}  // namespace runtime::statectx

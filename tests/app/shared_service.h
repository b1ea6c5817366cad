#pragma once

#include <gtest/gtest.h>

#include "app/service_process.h"

namespace app::testing {

// A suite whose tests share one service: started before its first test,
// stopped after its last, so that each test sees what the others left.
class SharedServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new ServiceProcess();
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  static inline ServiceProcess* service_ = nullptr;
};

}  // namespace app::testing

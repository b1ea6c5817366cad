#pragma once

#include "runtime/taskctl/task_controller.h"

namespace runtime::taskflow {

// Starts the controller unless it is started; a start racing with another is
// absorbed by Start itself.
inline void StartIfNotStarted(taskctl::TaskController& controller) {
  if (!controller.IsStarted()) controller.Start();
}

}  // namespace runtime::taskflow

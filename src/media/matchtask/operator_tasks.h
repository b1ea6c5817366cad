#pragma once

#include <memory>

#include "media/command/operator.h"
#include "media/matchtask/task_operator.h"

namespace media::matchtask {

// The user's catalogue operator as the runner of match tasks; the rows the
// operator returns are dropped, its errors pass unchanged.
std::shared_ptr<MatchTaskOperator> NewOperatorMatchTasks(std::shared_ptr<command::MediaOperator> op);

}  // namespace media::matchtask

#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace media::command {

// "<text of id>: <detail>", recognised as `id`.
inline util::Error ErrorWithDetail(const util::ErrorId& id, std::string_view detail) {
  std::string message(id.text);
  message.append(": ").append(detail);
  return util::Error::WithCause(std::move(message), util::Error(id));
}

}  // namespace media::command

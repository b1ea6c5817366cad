#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/context.h"

namespace http {

// What a request's chain answered, to be written by its connection.
struct Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type;
  std::string body;
  std::optional<StreamBody> stream;
  std::optional<FileBody> file;
  // The user the answer is for: a stream counts in that user's share.
  std::string owner;
  // The connection is closed once the answer is written.
  bool close = false;
};

}  // namespace http

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/unique_fd.h"

namespace http {

// The writing side of a streamed answer, used after the handler has returned.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  // Sends one piece without waiting; false once the client has gone or
  // stopped taking what was sent.
  virtual bool Write(std::string_view data) = 0;
  // False once the client has closed its side of the connection.
  virtual bool Alive() = 0;
};
// Writes what is ready now without waiting for more; false once the stream
// is over.
using StreamFunc = std::function<bool(StreamWriter&)>;

// Tells the server that a stream has something to write. Safe for any
// thread; a signal before the stream started is kept for its start.
class StreamWake {
 public:
  void Notify();
  // The server's side: `wake` runs on each Notify from now on, and at once
  // when one came before.
  void Attach(std::function<void()> wake);

 private:
  std::mutex mu_;
  std::function<void()> wake_;
  bool pending_ = false;
};

// The streamed part of an answer, which holds no thread while it waits:
// `body` runs on a handler thread, with the same writer each time, when the
// stream opens, after each Notify of `wake`, and every second (every quarter
// of a second without a wake), until it returns false or the client goes; `on_end` runs when the stream
// is over, also when it never started.
struct StreamBody {
  std::string content_type;
  StreamFunc body;
  std::function<void()> on_end;
  std::shared_ptr<StreamWake> wake;
};

// A part of an open file sent as the body: read in small pieces while the
// client takes them, so the memory held does not grow with the file.
struct FileBody {
  std::string content_type;
  std::shared_ptr<const util::UniqueFd> file;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The answer to one request: built by its chain, then written by its
// connection.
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

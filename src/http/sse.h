#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http/context.h"
#include "util/json.h"

namespace http {

struct SSEMessage {
  std::string Type;
  util::Json Data;
};

// One server-sent event: "event:" with the name (LF and CR written as \n and
// \r), "data:" with the payload, and a blank line. An object or array is
// written as JSON with <, > and & escaped; any other value in its plain
// form, each LF starting a new "data:" line and each CR written as \r.
std::string FormatSSEEvent(std::string_view name, const util::Json& data);

// How long an event stream stays quiet at most: well under the 60 s read
// timeout common to gateways.
inline constexpr std::chrono::seconds kKeepAliveAfter(15);
inline constexpr std::string_view kKeepAliveComment = ": keep-alive\n\n";

// Writes the events of one stream and, whenever it has been quiet for the
// keep-alive time, the comment line ": keep-alive", which clients ignore,
// so that a gateway never cuts an idle stream as a dead one.
class EventWriter {
 public:
  explicit EventWriter(StreamWriter& writer, std::chrono::steady_clock::duration keep_alive = kKeepAliveAfter);

  // Each false once the client has gone.
  bool Event(std::string_view name, const util::Json& data);
  // Called while no event comes; writes the comment when it is due.
  bool Idle();

 private:
  bool Write(std::string_view text);

  StreamWriter& writer_;
  const std::chrono::steady_clock::duration keep_alive_;
  std::chrono::steady_clock::time_point last_write_;
};

// Sets the headers of an event stream: no caching, and
// Access-Control-Allow-Origin "*" unless the CORS middleware set an exact
// origin ("*" never goes with credentials).
void SetEventStreamHeaders(Context& c);

// A server-sent event stream of one request. Senders never block: at most
// 10 messages wait, later ones are dropped until the client catches up;
// SendNoDrop (the snapshot a stream opens with) is never dropped.
class SSE : public std::enable_shared_from_this<SSE> {
 public:
  static constexpr size_t kQueueSize = 10;

  // Sets the event-stream headers (SetEventStreamHeaders).
  static std::shared_ptr<SSE> NewSSE(Context& c);

  void Send(std::string name, util::Json data);
  void SendNoDrop(std::string name, util::Json data);
  // Ends the stream once queued messages are written; later calls do nothing.
  void Close();
  bool IsClosed() const { return closed_.load(); }

  // Hands the stream to the server: once the handler returns, queued
  // messages are written one by one (EventWriter) as they come, until the
  // client goes, the server stops or Close is called. `on_end` runs when the
  // stream is over (unsubscribe there).
  void Stream(std::function<void()> on_end = {});

 private:
  struct Queued {
    SSEMessage message;
    bool droppable;
  };

  explicit SSE(Context& c) : c_(&c), wake_(std::make_shared<StreamWake>()) {}
  void Push(SSEMessage message, bool droppable);
  // Writes what is queued; false once the stream is over.
  bool Pump(EventWriter& events, const util::Context& done);

  Context* c_;
  const std::shared_ptr<StreamWake> wake_;
  std::atomic<bool> closed_{false};
  std::mutex mu_;
  std::deque<Queued> queue_;
  size_t droppable_ = 0;
};

}  // namespace http

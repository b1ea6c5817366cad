#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <string>

#include "http/context.h"
#include "http/handler_turns.h"

namespace http {

// The body of one event stream, run on the handler threads in its owner's
// turn when the stream opens, on each wake and on a tick, never twice at
// once. What it writes waits here, framed as chunks (or as it is, for an
// answer that the close delimits), until the connection takes it. All but
// the body's writer runs on the connection's strand.
class StreamPump : public std::enable_shared_from_this<StreamPump> {
 public:
  using Strand = boost::asio::any_io_executor;

  // `slot` is the stream's place under the stream caps, held while it runs;
  // `flush` runs on the strand whenever there is something to take.
  StreamPump(StreamBody body, std::shared_ptr<void> slot, std::string owner, bool chunked, Strand strand,
             HandlerTurns& handlers, std::function<void()> flush);
  ~StreamPump();
  StreamPump(const StreamPump&) = delete;
  StreamPump& operator=(const StreamPump&) = delete;

  void Start();
  // What was written since the last call, the end of the body last.
  std::string Take();
  // `n` bytes of what was taken have reached the socket.
  void Sent(size_t n);
  // The body has ended: what Take gives is all that is left.
  bool Over() const { return over_; }
  // Runs the body no more; its on_end runs, and the slot is freed, once no
  // run is under way.
  void Stop();

 private:
  class Writer;

  void Pump();
  void Tick();
  void Release();

  StreamBody body_;
  std::shared_ptr<void> slot_;
  const std::string owner_;
  const Strand strand_;
  HandlerTurns& handlers_;
  const std::function<void()> flush_;
  const std::shared_ptr<Writer> writer_;
  boost::asio::steady_timer tick_;
  bool pumping_ = false;
  bool pump_again_ = false;
  bool over_ = false;
  bool stopped_ = false;
  bool released_ = false;
};

}  // namespace http

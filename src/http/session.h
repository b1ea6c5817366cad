#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/optional.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/body_shares.h"
#include "http/context.h"
#include "http/framing.h"
#include "http/handler_turns.h"
#include "http/request.h"

namespace http {

class Engine;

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

// One accepted connection, served without a thread of its own: the head is
// read within its deadline and checked, the body within its own deadline
// and bounds, the chain runs on a handler thread, and the answer is
// written; an event stream stays on the connection, written whenever it has
// something. A refusal before the body is read shuts the connection for
// sending and reads what the client still sends, for a bounded time and
// size, so that the client reads the answer before the close.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  // The connection's strand, on which all of its work runs.
  using Strand = boost::asio::any_io_executor;

  Session(Engine& engine, Socket socket, HandlerTurns& handlers);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();
  // Ends the connection at once; safe for any thread.
  void Close();
  // Acts on the deadline of what the connection waits for, if it has passed
  // by `now`; safe for any thread. The engine calls it a few times a second.
  void Expire(std::chrono::steady_clock::time_point now);

 private:
  class Writer;
  enum class Phase { kNone, kIdle, kHead, kBody, kWrite, kDrain };

  void ReadNext();
  void ReadHead();
  void OnHead(boost::system::error_code ec);
  void StartBody();
  void ReadBody();
  void OnBody(boost::system::error_code ec);
  void RunChain();

  void WriteAnswer(Answer answer);
  // The head and body of an answer that is neither a stream nor a file.
  std::string PlainAnswer(const Answer& answer);
  // Sends what the socket takes at once, from the handler's thread; the
  // bytes sent.
  size_t SendNow(std::string_view data);
  std::string FormatHead(const Answer& answer, bool chunked, uint64_t length) const;
  void Send(std::string data, std::function<void()> then);
  void SendFrom(std::shared_ptr<std::string> data, size_t sent, std::function<void()> then);
  void SendFilePiece(std::shared_ptr<FileBody> file, uint64_t sent);
  void AfterAnswer();
  // Answers with a short text and closes, reading what still comes first.
  void Refuse(int status, std::string text);
  void Drain();
  void Finish();
  // Gives the body's bytes back to the budget; safe beside a Close.
  void DropBody();

  void OpenStream(Answer answer);
  void PumpStream();
  void TickStream();
  void FlushStream();
  void WatchPeer();
  // Ends the stream's body once no pump runs: on_end, and its slot freed.
  void ReleaseStream();

  // What the connection waits for and until when; one deadline at a time.
  void Arm(std::chrono::steady_clock::time_point deadline, Phase phase);
  void Disarm();
  void OnDeadline();

  Engine& engine_;
  Socket socket_;
  std::mutex socket_mu_;
  bool socket_open_ = true;
  Strand strand_;
  HandlerTurns& handlers_;
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  Phase phase_ = Phase::kNone;
  // The deadline's time since the clock's epoch, 0 without one; read by
  // the engine's sweep.
  std::atomic<std::chrono::steady_clock::rep> deadline_{0};
  bool timed_out_ = false;
  bool closed_ = false;
  bool writing_ = false;
  size_t requests_left_;
  std::string remote_addr_;

  // The request being read and answered.
  Request request_;
  size_t body_limit_ = 0;
  bool keep_alive_ = true;
  bool head_request_ = false;
  bool body_unread_ = false;
  std::string owner_;
  std::unique_ptr<BodyShares::Hold> held_;

  // An open event stream.
  std::shared_ptr<Writer> writer_;
  std::optional<StreamBody> stream_;
  std::shared_ptr<void> stream_slot_;
  std::string stream_owner_;
  bool pumping_ = false;
  bool pump_again_ = false;
  bool stream_over_ = false;
  boost::asio::steady_timer tick_;
  char peer_bytes_[512];

  // Draining after a refusal.
  size_t drained_ = 0;
  std::unique_ptr<char[]> drain_buffer_;
};

}  // namespace http

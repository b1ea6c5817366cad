#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/answer.h"
#include "http/answer_head.h"
#include "http/connection_host.h"
#include "http/exchange.h"
#include "http/stream_pump.h"

namespace http {

template <class Body>
struct Outgoing;

// One accepted connection, served without a thread of its own: the head is
// read within its deadline and its bounds and checked, the body within its
// own deadline and bounds, the chain runs on a handler thread, and the
// answer is written; an event stream stays on the connection, written
// whenever its pump has something. A refusal before the body is read shuts
// the connection for sending and reads what the client still sends, for a
// bounded time and size, so that the client reads the answer before the
// close.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  // The connection's strand, on which all of its work runs.
  using Strand = boost::asio::any_io_executor;

  Session(ConnectionHost& host, Socket socket);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();
  // Ends the connection at once; safe for any thread.
  void Close();
  // Acts on the deadline of what the connection waits for, if it has passed
  // by `now`; safe for any thread. The engine calls it a few times a second.
  void Expire(std::chrono::steady_clock::time_point now);
  // Since when the connection has waited for a request or for the rest of
  // its head (the clock's count), 0 while it serves one or once it is
  // closing: what a full table may close first. Safe for any thread.
  std::chrono::steady_clock::rep WaitingSince() const { return waiting_since_.load(); }
  // Since when the connection has held the bytes of a head that is not
  // whole, 0 while it holds none or once it is closing. Safe for any thread.
  std::chrono::steady_clock::rep PartialHeadSince() const { return partial_head_since_.load(); }

 private:
  enum class Phase { kNone, kIdle, kHead, kBody, kWrite, kDrain };

  // Reading a request: each step parses what the buffer holds and reads
  // more when it needs more.
  void ReadNext();
  void ReadHead();
  void ParseHead();
  // Counts the head's bytes so far in the budget, and reads more.
  void HoldPartialHead();
  void DropPartialHead();
  void OnHead(std::string_view head);
  void StartBody();
  void ParseBody();
  void ReadSome(void (Session::*then)());
  void OnReadError(boost::system::error_code ec);
  void RunChain();
  // While the request is on a handler thread, a client that leaves is
  // told to its handler, and takes a request that still waits for a thread
  // out of the queue.
  void WatchClient();
  void StopWatchingClient();
  std::string_view Unparsed() const;

  // Writing the answer.
  void WriteAnswer(Answer answer);
  ConnectionFate Fate() const;
  // Writes the answer of `head` and `body`, piece by piece, then runs `then`.
  template <class Body, class... Args>
  void Send(std::function<void()> then, boost::beast::http::response_header<> head, Args&&... body);
  template <class Body>
  void WriteSome(std::shared_ptr<Outgoing<Body>> out, std::function<void()> then);
  void AfterAnswer();
  // Answers with a short text and closes, reading what still comes first.
  void Refuse(int status, std::string text);
  void Drain();
  void Finish();
  // Gives the body's bytes back to the budget; safe beside a Close.
  void DropBody();

  void OpenStream(Answer answer);
  void FlushStream();
  void WatchPeer();

  // What the connection waits for and until when; one deadline at a time.
  void Arm(std::chrono::steady_clock::time_point deadline, Phase phase);
  void Disarm();
  void OnDeadline();
  // The client has closed its side, or the connection is closed; safe for
  // any thread.
  bool ClientGone() const { return client_gone_.load(); }

  ConnectionHost& host_;
  const ServerOptions& options_;
  Socket socket_;
  Strand strand_;
  boost::beast::flat_buffer buffer_;
  Phase phase_ = Phase::kNone;
  // The deadline's time since the clock's epoch, 0 without one; read by
  // the engine's sweep.
  std::atomic<std::chrono::steady_clock::rep> deadline_{0};
  std::atomic<std::chrono::steady_clock::rep> waiting_since_{0};
  std::atomic<std::chrono::steady_clock::rep> partial_head_since_{0};
  bool timed_out_ = false;
  bool closed_ = false;
  bool writing_ = false;
  size_t requests_left_;
  std::string remote_addr_;

  Exchange exchange_;
  // The queued job of the request, 0 once it runs or is withdrawn, and the
  // owner it waits under.
  uint64_t queued_job_ = 0;
  std::string queued_owner_;
  // The request waited for a handler thread.
  std::atomic<bool> waited_ = false;
  std::atomic<bool> client_gone_ = false;
  // A watch of the client is pending; each watch ends the ones before it.
  bool watching_ = false;
  uint64_t watch_turn_ = 0;
  std::shared_ptr<StreamPump> pump_;
  char peer_bytes_[512];
  // Draining after a refusal.
  size_t drained_ = 0;
  std::unique_ptr<char[]> drain_buffer_;
};

}  // namespace http

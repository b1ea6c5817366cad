#include "http/session.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <cerrno>
#include <limits>
#include <mutex>

#include "http/engine.h"
#include "http/framing.h"
#include "util/text.h"

namespace http {
using Clock = std::chrono::steady_clock;

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

namespace {
namespace session_cc {

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

constexpr char kBodiesBusy[] = "503 server busy: too many request bodies at once";
// After a refusal, what the client still sends is read and dropped for this
// long and this much at most.
constexpr auto kDrainTime = std::chrono::seconds(3);
constexpr size_t kDrainBytes = 16 << 20;
constexpr size_t kDrainPiece = 16 << 10;
// A stream whose client leaves this much unread has a client that is gone.
constexpr size_t kMaxUnsentStreamBytes = 1 << 20;
// How often a stream's body runs unasked: a stream with a wake runs on its
// Notify, so its tick only keeps the keep-alive comment and the end in time.
constexpr auto kStreamTick = std::chrono::milliseconds(250);
constexpr auto kWokenStreamTick = std::chrono::seconds(1);
constexpr size_t kFilePiece = 64 << 10;

bool TakesNoBody(const std::string& method) { return method == "GET" || method == "HEAD" || method == "OPTIONS"; }

bool SafeHeaderText(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == text.npos; }

}  // namespace session_cc
}  // namespace

// The stream's side of the connection for its body: pieces go out in the
// chunked coding, queued here until the connection's strand writes them.
class Session::Writer : public StreamWriter {
 public:
  Writer(std::weak_ptr<Session> session, Strand strand) : session_(std::move(session)), strand_(std::move(strand)) {}

  bool Write(std::string_view data) override {
    if (gone_.load()) return false;
    if (data.empty()) return true;
    {
      std::lock_guard lock(mu_);
      if (unsent_ + data.size() > session_cc::kMaxUnsentStreamBytes) {
        gone_.store(true);
        return false;
      }
      std::string frame = fmt::format("{:x}\r\n", data.size());
      frame.append(data);
      frame += "\r\n";
      unsent_ += frame.size();
      pending_ += frame;
    }
    asio::post(strand_, [weak = session_] {
      if (auto session = weak.lock()) session->FlushStream();
    });
    return true;
  }
  bool Alive() override { return !gone_.load(); }

  // The last chunk, after which the stream is over.
  void Terminate() {
    std::lock_guard lock(mu_);
    pending_ += "0\r\n\r\n";
  }
  std::string Take() {
    std::lock_guard lock(mu_);
    return std::exchange(pending_, std::string());
  }
  void Sent(size_t n) {
    std::lock_guard lock(mu_);
    unsent_ -= std::min(unsent_, n);
  }
  void SetGone() { gone_.store(true); }

 private:
  const std::weak_ptr<Session> session_;
  const Strand strand_;
  std::atomic<bool> gone_{false};
  std::mutex mu_;
  std::string pending_;
  size_t unsent_ = 0;
};

Session::Session(Engine& engine, Socket socket, HandlerTurns& handlers)
    : engine_(engine),
      socket_(std::move(socket)),
      strand_(socket_.get_executor()),
      handlers_(handlers),
      requests_left_(engine.options_.keep_alive_max_requests),
      tick_(strand_) {}

Session::~Session() {
  if (stream_ && stream_->on_end) stream_->on_end();
  engine_.Forget(this);
}

void Session::Start() {
  error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  auto peer = socket_.remote_endpoint(ec);
  if (!ec) remote_addr_ = peer.address().to_string();
  asio::post(strand_, [self = shared_from_this()] { self->ReadNext(); });
}

void Session::Close() {
  asio::post(strand_, [self = shared_from_this()] { self->Finish(); });
}

void Session::Arm(Clock::time_point deadline, Phase phase) {
  phase_ = phase;
  timed_out_ = false;
  deadline_.store(deadline.time_since_epoch().count());
}

void Session::Disarm() {
  phase_ = Phase::kNone;
  deadline_.store(0);
}

void Session::Expire(Clock::time_point now) {
  const Clock::rep deadline = deadline_.load();
  if (deadline == 0 || deadline > now.time_since_epoch().count()) return;
  asio::post(strand_, [self = shared_from_this(), now] {
    const Clock::rep deadline = self->deadline_.load();
    if (deadline != 0 && deadline <= now.time_since_epoch().count()) self->OnDeadline();
  });
}

void Session::OnDeadline() {
  const Phase phase = phase_;
  if (phase == Phase::kNone || closed_) return;
  // A request that came just in time waits in the socket while its wait's
  // handler is queued behind this one: it is served, not cut off.
  error_code unreadable;
  if (phase == Phase::kIdle && socket_.available(unreadable) > 0 && !unreadable) return;
  deadline_.store(0);
  timed_out_ = true;
  if (phase == Phase::kHead || phase == Phase::kBody) {
    // The pending read ends, and its handler answers 408.
    error_code ignored;
    socket_.cancel(ignored);
    return;
  }
  Finish();
}

void Session::ReadNext() {
  if (closed_) return;
  if (requests_left_ == 0) return Finish();
  request_ = Request{};
  owner_.clear();
  body_unread_ = false;
  if (buffer_.size() > 0) return ReadHead();
  // An idle connection holds no buffer while it waits.
  buffer_.shrink_to_fit();
  Arm(Clock::now() + engine_.options_.keep_alive_timeout, Phase::kIdle);
  socket_.async_wait(Socket::wait_read, asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
                       if (self->closed_) return;
                       self->Disarm();
                       if (ec) return self->Finish();
                       self->ReadHead();
                     }));
}

void Session::ReadHead() {
  parser_.emplace();
  parser_->header_limit(static_cast<uint32_t>(engine_.options_.max_head_bytes));
  // The bound of the route is set once the head is read; "none" would
  // refuse every length.
  parser_->body_limit(std::numeric_limits<uint64_t>::max());
  Arm(Clock::now() + engine_.options_.head_timeout, Phase::kHead);
  bhttp::async_read_header(
      socket_, buffer_, *parser_,
      asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t) { self->OnHead(ec); }));
}

void Session::OnHead(error_code ec) {
  if (closed_) return;
  const bool timed_out = timed_out_;
  Disarm();
  if (ec) {
    if (timed_out) return Refuse(408, "408 request timeout");
    if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted) {
      return Finish();
    }
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
      return Refuse(431, "431 request header fields too large");
    }
    if (ec == bhttp::error::bad_content_length) {
      FramingRefusal refusal = RefuseContentLength({static_cast<const char*>(buffer_.data().data()), buffer_.size()});
      return Refuse(refusal.status, std::move(refusal.text));
    }
    return Refuse(400, "400 bad request: " + ec.message());
  }
  request_ = RequestOfHead(*parser_, remote_addr_);
  head_request_ = request_.method == "HEAD";
  --requests_left_;
  keep_alive_ = parser_->get().keep_alive() && requests_left_ > 0;
  if (std::optional<FramingRefusal> refusal = CheckFraming(request_, *parser_)) {
    return Refuse(refusal->status, std::move(refusal->text));
  }
  body_limit_ = engine_.BodyLimit(request_);
  if (session_cc::TakesNoBody(request_.method)) body_limit_ = std::min(body_limit_, engine_.options_.max_head_bytes);
  boost::optional<uint64_t> length = parser_->content_length();
  body_unread_ = parser_->chunked() || (length && *length > 0);
  if (length && *length > body_limit_) return Refuse(413, "413 request body too large");
  // The checks of the head (Host, identity) run before a byte of the body
  // is read: a refused request's body is never held. They wait on nothing,
  // so they run here rather than on a handler thread; they also name the
  // user whose turn the handler waits for.
  Answer refusal;
  if (!engine_.CheckHead(request_, refusal, owner_)) return WriteAnswer(std::move(refusal));
  if (!body_unread_) return RunChain();
  StartBody();
}

void Session::StartBody() {
  const ServerOptions& options = engine_.options_;
  held_ = engine_.bodies_.Open(owner_);
  boost::optional<uint64_t> length = parser_->content_length();
  if (length && !held_->GrowTo(*length)) return Refuse(503, session_cc::kBodiesBusy);
  parser_->body_limit(body_limit_);
  const uint64_t bound = length ? *length : body_limit_;
  auto allowed = std::chrono::duration_cast<Clock::duration>(options.body_timeout) +
                 std::chrono::milliseconds(bound * 1000 / std::max<size_t>(1, options.min_body_rate));
  auto deadline = Clock::now() + allowed;
  if (head_request_ || parser_->get().version() < 11 ||
      !util::EqualFold(util::TrimSpace(request_.HeaderValue("Expect")), "100-continue")) {
    Arm(deadline, Phase::kBody);
    return ReadBody();
  }
  Send("HTTP/1.1 100 Continue\r\n\r\n", [this, deadline] {
    Arm(deadline, Phase::kBody);
    ReadBody();
  });
}

void Session::ReadBody() {
  bhttp::async_read_some(
      socket_, buffer_, *parser_,
      asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t) { self->OnBody(ec); }));
}

void Session::OnBody(error_code ec) {
  if (closed_) return;
  if (ec) {
    const bool timed_out = timed_out_;
    Disarm();
    if (timed_out) return Refuse(408, "408 request timeout");
    if (ec == bhttp::error::body_limit) return Refuse(413, "413 request body too large");
    if (ec == asio::error::connection_reset || ec == asio::error::operation_aborted) return Finish();
    if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message || ec == asio::error::eof) {
      return Refuse(400, "400 incomplete request body");
    }
    return Refuse(400, "400 bad request: " + ec.message());
  }
  if (!held_->GrowTo(parser_->get().body().size())) {
    Disarm();
    return Refuse(503, session_cc::kBodiesBusy);
  }
  if (!parser_->is_done()) return ReadBody();
  Disarm();
  body_unread_ = false;
  RunChain();
}

void Session::RunChain() {
  if (parser_) request_.body = std::move(parser_->get().body());
  parser_.reset();
  // While the handler runs, the connection waits for nothing: the handler's
  // thread owns its state, and only a Close runs beside it, which takes
  // socket_mu_ to close the socket and drop the body's hold.
  handlers_.Run(owner_, [self = shared_from_this()] {
    auto answer = std::make_shared<Answer>();
    self->engine_.Dispatch(
        self->request_,
        [self] {
          std::lock_guard lock(self->socket_mu_);
          char byte;
          return !self->socket_open_ || ::recv(self->socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
        },
        *answer);
    self->DropBody();
    if (answer->stream || answer->file) {
      return asio::post(self->strand_, [self, answer] { self->WriteAnswer(std::move(*answer)); });
    }
    // A plain answer goes out from here at once, and the connection's strand
    // sends what the socket did not take.
    auto out = std::make_shared<std::string>(self->PlainAnswer(*answer));
    const size_t sent = self->SendNow(*out);
    asio::post(self->strand_, [self, out, sent] {
      if (self->closed_) return;
      if (sent == out->size()) return self->AfterAnswer();
      self->writing_ = true;
      self->SendFrom(out, sent, [self = self.get()] { self->AfterAnswer(); });
    });
  });
}

size_t Session::SendNow(std::string_view data) {
  std::lock_guard lock(socket_mu_);
  size_t sent = 0;
  while (socket_open_ && sent < data.size()) {
    ssize_t n = ::send(socket_.native_handle(), data.data() + sent, data.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return sent;
}

std::string Session::PlainAnswer(const Answer& answer) {
  if (answer.close || body_unread_) keep_alive_ = false;
  std::string out = FormatHead(answer, false, answer.body.size());
  if (!head_request_) out += answer.body;
  return out;
}

std::string Session::FormatHead(const Answer& answer, bool chunked, uint64_t length) const {
  std::string_view reason =
      session_cc::View(bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(answer.status))));
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", answer.status, reason);
  bool typed = false;
  for (const auto& [name, value] : answer.headers) {
    if (!session_cc::SafeHeaderText(name) || !session_cc::SafeHeaderText(value)) continue;
    if (util::EqualFold(name, "Content-Length") || util::EqualFold(name, "Transfer-Encoding")) continue;
    if (util::EqualFold(name, "Connection") && !keep_alive_) continue;
    if (util::EqualFold(name, "Content-Type")) typed = true;
    head += name + ": " + value + "\r\n";
  }
  if (!typed && session_cc::SafeHeaderText(answer.content_type)) {
    if (!answer.content_type.empty()) {
      head += "Content-Type: " + answer.content_type + "\r\n";
    } else if (length > 0) {
      head += "Content-Type: text/plain\r\n";
    }
  }
  if (chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (answer.status >= 200 && answer.status != 204 && answer.status != 304) {
    head += fmt::format("Content-Length: {}\r\n", length);
  }
  if (keep_alive_) {
    head += fmt::format("Keep-Alive: timeout={}, max={}\r\n", engine_.options_.keep_alive_timeout.count(),
                        engine_.options_.keep_alive_max_requests);
  } else {
    head += "Connection: close\r\n";
  }
  head += "\r\n";
  return head;
}

void Session::WriteAnswer(Answer answer) {
  if (closed_) {
    if (answer.stream && answer.stream->on_end) answer.stream->on_end();
    return;
  }
  if (!answer.stream && !answer.file) return Send(PlainAnswer(answer), [this] { AfterAnswer(); });
  if (answer.close || body_unread_) keep_alive_ = false;
  if (answer.stream) return OpenStream(std::move(answer));
  auto file = std::make_shared<FileBody>(std::move(*answer.file));
  std::string head = FormatHead(answer, false, file->length);
  if (head_request_) return Send(std::move(head), [this] { AfterAnswer(); });
  Send(std::move(head), [this, file] { SendFilePiece(file, 0); });
}

void Session::Send(std::string data, std::function<void()> then) {
  writing_ = true;
  SendFrom(std::make_shared<std::string>(std::move(data)), 0, std::move(then));
}

void Session::SendFrom(std::shared_ptr<std::string> data, size_t sent, std::function<void()> then) {
  // The deadline holds for each piece the client takes, not for the whole
  // answer: a slow reader of a large answer gets all of it.
  Arm(Clock::now() + engine_.options_.write_timeout, Phase::kWrite);
  socket_.async_write_some(asio::buffer(data->data() + sent, data->size() - sent),
                           asio::bind_executor(strand_, [self = shared_from_this(), data, sent, then = std::move(then)](
                                                            error_code ec, size_t n) mutable {
                             if (self->closed_) return;
                             self->Disarm();
                             if (ec) return self->Finish();
                             if (sent + n < data->size())
                               return self->SendFrom(std::move(data), sent + n, std::move(then));
                             self->writing_ = false;
                             then();
                           }));
}

void Session::SendFilePiece(std::shared_ptr<FileBody> file, uint64_t sent) {
  if (sent >= file->length) return AfterAnswer();
  std::string piece(static_cast<size_t>(std::min<uint64_t>(session_cc::kFilePiece, file->length - sent)), '\0');
  ssize_t n;
  do {
    n = ::pread(file->file->get(), piece.data(), piece.size(), static_cast<off_t>(file->offset + sent));
  } while (n < 0 && errno == EINTR);
  // A file cut short under the answer ends the connection; the length is sent.
  if (n <= 0) return Finish();
  piece.resize(static_cast<size_t>(n));
  Send(std::move(piece), [this, file, sent, n] { SendFilePiece(file, sent + static_cast<uint64_t>(n)); });
}

void Session::AfterAnswer() {
  if (body_unread_) {
    // The client may still be sending the body: the answer goes first, then
    // what comes is dropped, so that the close does not reset the answer
    // away before the client reads it.
    error_code ignored;
    socket_.shutdown(Socket::shutdown_send, ignored);
    drain_buffer_ = std::make_unique<char[]>(session_cc::kDrainPiece);
    Arm(Clock::now() + session_cc::kDrainTime, Phase::kDrain);
    return Drain();
  }
  if (!keep_alive_) return Finish();
  ReadNext();
}

void Session::Refuse(int status, std::string text) {
  body_unread_ = true;
  Answer answer;
  answer.status = status;
  answer.content_type = "text/plain";
  answer.body = std::move(text);
  answer.close = true;
  WriteAnswer(std::move(answer));
}

void Session::Drain() {
  socket_.async_read_some(asio::buffer(drain_buffer_.get(), session_cc::kDrainPiece),
                          asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t n) {
                            if (self->closed_) return;
                            self->drained_ += n;
                            if (ec || self->drained_ >= session_cc::kDrainBytes) return self->Finish();
                            self->Drain();
                          }));
}

void Session::Finish() {
  if (closed_) return;
  closed_ = true;
  Disarm();
  tick_.cancel();
  if (writer_) writer_->SetGone();
  {
    std::lock_guard lock(socket_mu_);
    socket_open_ = false;
    error_code ignored;
    socket_.shutdown(Socket::shutdown_both, ignored);
    socket_.close(ignored);
  }
  DropBody();
  ReleaseStream();
}

void Session::DropBody() {
  std::unique_ptr<BodyShares::Hold> held;
  std::lock_guard lock(socket_mu_);
  held = std::move(held_);
}

void Session::OpenStream(Answer answer) {
  auto slot = engine_.streams_.TryTake(answer.owner);
  if (!slot) {
    if (answer.stream->on_end) answer.stream->on_end();
    const bool own = slot.error() == StreamRefusal::kOwnerFull;
    Answer refusal;
    refusal.status = own ? 429 : 503;
    refusal.content_type = "text/plain";
    refusal.body = own ? "429 too many open streams of this user" : "503 too many open streams";
    return WriteAnswer(std::move(refusal));
  }
  stream_ = std::move(answer.stream);
  stream_slot_ = std::move(*slot);
  stream_owner_ = answer.owner;
  writer_ = std::make_shared<Writer>(weak_from_this(), strand_);
  // A stream ends its connection.
  keep_alive_ = false;
  for (auto& [name, value] : answer.headers) {
    if (util::EqualFold(name, "Connection")) value = "close";
  }
  std::string head = FormatHead(answer, true, 0);
  // The head goes out at once, and the first events right behind it.
  Send(std::move(head), [this] {
    if (head_request_) {
      stream_over_ = true;
      ReleaseStream();
      return Finish();
    }
    if (stream_->wake) {
      stream_->wake->Attach([weak = weak_from_this(), strand = strand_] {
        asio::post(strand, [weak] {
          if (auto self = weak.lock()) self->PumpStream();
        });
      });
    }
    WatchPeer();
    PumpStream();
    TickStream();
  });
}

void Session::PumpStream() {
  if (closed_ || stream_over_ || !stream_) return;
  if (pumping_) {
    pump_again_ = true;
    return;
  }
  pumping_ = true;
  pump_again_ = false;
  handlers_.Run(stream_owner_, [self = shared_from_this()] {
    bool more = false;
    try {
      more = self->stream_->body(*self->writer_);
    } catch (...) {
      more = false;
    }
    asio::post(self->strand_, [self, more] {
      self->pumping_ = false;
      if (self->closed_) return self->ReleaseStream();
      if (!more || !self->writer_->Alive()) {
        self->stream_over_ = true;
        self->ReleaseStream();
        self->writer_->Terminate();
        return self->FlushStream();
      }
      if (self->pump_again_) self->PumpStream();
    });
  });
}

void Session::FlushStream() {
  if (closed_ || writing_) return;
  std::string data = writer_->Take();
  if (data.empty()) {
    if (stream_over_) Finish();
    return;
  }
  auto buffer = std::make_shared<std::string>(std::move(data));
  writing_ = true;
  Arm(Clock::now() + engine_.options_.write_timeout, Phase::kWrite);
  asio::async_write(socket_, asio::buffer(*buffer),
                    asio::bind_executor(strand_, [self = shared_from_this(), buffer](error_code ec, size_t) {
                      self->writing_ = false;
                      if (self->closed_) return;
                      self->Disarm();
                      self->writer_->Sent(buffer->size());
                      if (ec) return self->Finish();
                      self->FlushStream();
                    }));
}

void Session::TickStream() {
  tick_.expires_after(stream_ && stream_->wake ? session_cc::kWokenStreamTick : session_cc::kStreamTick);
  tick_.async_wait([self = shared_from_this()](error_code ec) {
    if (ec || self->closed_ || self->stream_over_) return;
    self->PumpStream();
    self->TickStream();
  });
}

void Session::WatchPeer() {
  socket_.async_read_some(asio::buffer(peer_bytes_),
                          asio::bind_executor(strand_, [self = shared_from_this()](error_code ec, size_t) {
                            if (self->closed_) return;
                            // A client that closes its side has left the stream.
                            if (ec) return self->Finish();
                            self->WatchPeer();
                          }));
}

void Session::ReleaseStream() {
  if (!stream_ || pumping_) return;
  std::function<void()> on_end = std::move(stream_->on_end);
  stream_.reset();
  stream_slot_.reset();
  tick_.cancel();
  if (on_end) on_end();
}

}  // namespace http

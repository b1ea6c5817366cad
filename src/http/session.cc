#include "http/session.h"

#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <limits>
#include <type_traits>
#include <utility>

#include "http/file_range_body.h"
#include "http/framing.h"
#include "util/text.h"

namespace http {
using Clock = std::chrono::steady_clock;

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using boost::system::error_code;

namespace {
namespace session_cc {

constexpr char kBodiesBusy[] = "503 server busy: too many request bodies at once";
// The owner in the body budget of heads that are not whole yet: no user's
// name, so that they share one share of their own.
constexpr char kHeadsOwner[] = " partial heads";
// After a refusal, what the client still sends is read and dropped for this
// long and this much at most.
constexpr auto kDrainTime = std::chrono::seconds(3);
constexpr size_t kDrainBytes = 16 << 20;
constexpr size_t kDrainPiece = 16 << 10;
// What one read of a request takes from the socket at least and at most.
constexpr size_t kMinRead = 4 << 10;
constexpr size_t kMaxRead = 64 << 10;
// A line of a chunked body that the parser has not read yet (a chunk's size
// and extensions, or the trailer section) is this long at most.
constexpr size_t kMaxUnparsedLine = 8 << 10;

// Refuses a chunk line whose extensions pass the bound, when the whole line
// came in one read.
struct ChunkExtensionBound {
  void operator()(uint64_t, boost::beast::string_view extensions, error_code& ec) const {
    if (extensions.size() > kMaxUnparsedLine) ec = bhttp::error::bad_chunk_extension;
  }
};
ChunkExtensionBound chunk_extension_bound;

bool TakesNoBody(const std::string& method) { return method == "GET" || method == "HEAD" || method == "OPTIONS"; }

}  // namespace session_cc
}  // namespace

// An answer on its way out: the message and Beast's serializer of it. An
// empty body is a head alone: a stream's chunks, which follow it, are
// written by its pump, and no last chunk may go out before them.
template <class Body>
struct Outgoing {
  static constexpr bool kHeadAlone = std::is_same_v<Body, bhttp::empty_body>;

  template <class... Args>
  explicit Outgoing(bhttp::response_header<> head, Args&&... body)
      : message(std::move(head), std::forward<Args>(body)...) {
    serializer.split(kHeadAlone);
  }
  bool Done() { return kHeadAlone ? serializer.is_header_done() : serializer.is_done(); }

  bhttp::response<Body> message;
  bhttp::response_serializer<Body> serializer{message};
};

Session::Session(ConnectionHost& host, Socket socket)
    : host_(host),
      options_(host.Options()),
      socket_(std::move(socket)),
      strand_(socket_.get_executor()),
      requests_left_(options_.keep_alive_max_requests) {}

Session::~Session() { host_.Forget(this); }

void Session::Start() {
  error_code ec;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  // A look at whether the client has left never waits.
  socket_.non_blocking(true, ec);
  auto peer = socket_.remote_endpoint(ec);
  if (!ec) remote_addr_ = peer.address().to_string();
  asio::post(strand_, [self = shared_from_this()] { self->ReadNext(); });
}

void Session::Close() {
  waiting_since_.store(0);
  partial_head_since_.store(0);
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

std::string_view Session::Unparsed() const { return {static_cast<const char*>(buffer_.data().data()), buffer_.size()}; }

void Session::ReadNext() {
  if (closed_) return;
  if (requests_left_ == 0) return Finish();
  exchange_ = Exchange{};
  waited_ = false;
  if (buffer_.size() > 0) return ReadHead();
  // An idle connection holds no buffer while it waits.
  buffer_.shrink_to_fit();
  waiting_since_.store(Clock::now().time_since_epoch().count());
  Arm(Clock::now() + options_.keep_alive_timeout, Phase::kIdle);
  socket_.async_wait(Socket::wait_read, asio::bind_executor(strand_, [self = shared_from_this()](error_code ec) {
                       if (self->closed_) return;
                       self->Disarm();
                       if (ec) return self->Finish();
                       self->ReadHead();
                     }));
}

void Session::ReadHead() {
  exchange_.parser = std::make_unique<RequestParser>();
  RequestParser& parser = *exchange_.parser;
  // The bound of the route is set once the head is read; "none" would
  // refuse every length.
  parser.body_limit(std::numeric_limits<uint64_t>::max());
  const Clock::time_point now = Clock::now();
  waiting_since_.store(now.time_since_epoch().count());
  Arm(now + options_.head_timeout, Phase::kHead);
  ParseHead();
}

void Session::ReadSome(void (Session::*then)()) {
  const size_t room = std::clamp(buffer_.capacity() - buffer_.size(), session_cc::kMinRead, session_cc::kMaxRead);
  socket_.async_read_some(buffer_.prepare(room),
                          asio::bind_executor(strand_, [self = shared_from_this(), then](error_code ec, size_t n) {
                            if (self->closed_) return;
                            self->buffer_.commit(n);
                            if (ec) return self->OnReadError(ec);
                            ((*self).*then)();
                          }));
}

void Session::OnReadError(error_code ec) {
  const bool timed_out = timed_out_;
  const Phase phase = phase_;
  Disarm();
  if (timed_out) return Refuse(408, "408 request timeout");
  if (ec != asio::error::eof) return Finish();
  if (phase == Phase::kBody) return Refuse(400, "400 incomplete request body");
  if (buffer_.size() > 0) return Refuse(400, "400 bad request: partial message");
  Finish();
}

void Session::ParseHead() {
  const std::string_view unparsed = Unparsed();
  // The fields are counted before the parser reads them: a head of many
  // small fields costs a scan, not a parse.
  if (exchange_.fields.Scan(unparsed) > options_.max_head_fields) {
    Disarm();
    return Refuse(431, "431 too many header fields");
  }
  size_t& taken = exchange_.head_taken;
  if (unparsed.size() == taken) return ReadSome(&Session::ParseHead);
  // The parser keeps what it took of the head (the start line, whole
  // fields) and bounds each call alone: what is left of the limit bounds
  // the rest.
  exchange_.parser->header_limit(
      static_cast<uint32_t>(options_.max_head_bytes - std::min(taken, options_.max_head_bytes)));
  error_code ec;
  taken += exchange_.parser->put(asio::buffer(unparsed.data() + taken, unparsed.size() - taken), ec);
  if (ec == bhttp::error::need_more && taken < options_.max_head_bytes) return HoldPartialHead();
  Disarm();
  waiting_since_.store(0);
  DropPartialHead();
  if (ec == bhttp::error::need_more) ec = bhttp::error::header_limit;
  if (ec == bhttp::error::header_limit) return Refuse(431, "431 request header fields too large");
  if (ec == bhttp::error::bad_content_length) {
    FramingRefusal refusal = RefuseContentLength(unparsed);
    return Refuse(refusal.status, std::move(refusal.text));
  }
  if (ec) return Refuse(400, "400 bad request: " + ec.message());
  OnHead(unparsed.substr(0, taken));
}

void Session::HoldPartialHead() {
  Exchange& ex = exchange_;
  if (!ex.head_held) {
    ex.head_held = host_.Bodies().Open(session_cc::kHeadsOwner);
    partial_head_since_.store(Clock::now().time_since_epoch().count());
  }
  // Without room, the head held longest makes room and this one is counted
  // again with its next piece; the newest head is not the one shed.
  if (!ex.head_held->GrowTo(buffer_.size()) && !host_.ShedPartialHead(this)) {
    Disarm();
    waiting_since_.store(0);
    DropPartialHead();
    return Refuse(503, "503 server busy: too many partial heads");
  }
  ReadSome(&Session::ParseHead);
}

void Session::DropPartialHead() {
  partial_head_since_.store(0);
  exchange_.head_held.reset();
}

void Session::OnHead(std::string_view head) {
  Exchange& ex = exchange_;
  RequestParser& parser = *ex.parser;
  ex.request = RequestOfHead(parser, remote_addr_);
  ex.head_only = ex.request.method == "HEAD";
  ex.http10 = parser.get().version() < 11;
  --requests_left_;
  ex.keep_alive = parser.get().keep_alive() && requests_left_ > 0;
  std::optional<FramingRefusal> framing = CheckFraming(ex.request, parser, head);
  buffer_.consume(head.size());
  if (framing) return Refuse(framing->status, std::move(framing->text));
  ex.route = host_.Route(ex.request);
  ex.body_limit = ex.route.body_limit;
  if (session_cc::TakesNoBody(ex.request.method)) ex.body_limit = std::min(ex.body_limit, options_.max_head_bytes);
  boost::optional<uint64_t> length = parser.content_length();
  ex.body_unread = parser.chunked() || (length && *length > 0);
  if (length && *length > ex.body_limit) return Refuse(413, "413 request body too large");
  // The checks of the head (Host, identity) run before a byte of the body
  // is read: a refused request's body is never held. They wait on nothing
  // and the head they read is bounded, so they run here rather than on a
  // handler thread; they also name the user whose turn the handler waits
  // for.
  Answer refusal;
  if (!host_.CheckHead(ex.route, ex.request, refusal, ex.owner)) return WriteAnswer(std::move(refusal));
  if (!ex.body_unread) return RunChain();
  StartBody();
}

void Session::StartBody() {
  Exchange& ex = exchange_;
  ex.held = host_.Bodies().Open(ex.owner);
  ex.parser->body_limit(ex.body_limit);
  ex.parser->eager(true);
  ex.parser->on_chunk_header(session_cc::chunk_extension_bound);
  boost::optional<uint64_t> length = ex.parser->content_length();
  const uint64_t bound = length ? *length : ex.body_limit;
  auto allowed = std::chrono::duration_cast<Clock::duration>(options_.body_timeout) +
                 std::chrono::milliseconds(bound * 1000 / std::max<size_t>(1, options_.min_body_rate));
  auto deadline = Clock::now() + allowed;
  if (ex.head_only || ex.http10 ||
      !util::EqualFold(util::TrimSpace(ex.request.HeaderValue("Expect")), "100-continue")) {
    Arm(deadline, Phase::kBody);
    return ParseBody();
  }
  Answer go_on;
  go_on.status = 100;
  Send<bhttp::empty_body>(
      [this, deadline] {
        Arm(deadline, Phase::kBody);
        ParseBody();
      },
      AnswerHead(go_on, BodyFraming::kLength, 0, Fate()));
}

void Session::ParseBody() {
  Exchange& ex = exchange_;
  if (buffer_.size() > 0) {
    error_code ec;
    buffer_.consume(ex.parser->put(buffer_.data(), ec));
    if (ec == bhttp::error::body_limit) {
      Disarm();
      return Refuse(413, "413 request body too large");
    }
    if (ec && ec != bhttp::error::need_more) {
      Disarm();
      return Refuse(400, "400 bad request: " + ec.message());
    }
  }
  const bool done = ex.parser->is_done();
  // What the parser has not read yet is a line of a chunked body, held as
  // the body is: it counts in the budget, and within a bound.
  const size_t unparsed = done ? 0 : buffer_.size();
  if (!ex.held->GrowTo(ex.parser->get().body().size() + unparsed)) {
    Disarm();
    return Refuse(503, session_cc::kBodiesBusy);
  }
  if (unparsed > session_cc::kMaxUnparsedLine) {
    Disarm();
    return Refuse(400, "400 chunk line or trailer too long");
  }
  if (!done) return ReadSome(&Session::ParseBody);
  Disarm();
  ex.body_unread = false;
  RunChain();
}

void Session::RunChain() {
  Exchange& ex = exchange_;
  if (ex.parser) ex.request.body = std::move(ex.parser->get().body());
  ex.parser.reset();
  // While the handler runs, the connection waits for nothing but its
  // client's leaving: the handler's thread reads the request, and all else
  // of the connection, its socket first, stays on the strand.
  client_gone_ = false;
  queued_job_ = 0;
  WatchClient();
  const std::optional<HandlerTurns::Ticket> queued = host_.Handlers().TryRun(ex.owner, [self = shared_from_this()] {
    // A request whose client left while it waited is not run; one that
    // found a thread at once runs, and its handler may tell the client gone.
    if (self->waited_ && self->ClientGone()) return asio::post(self->strand_, [self] { self->Finish(); });
    auto answer = std::make_shared<Answer>();
    self->host_.Dispatch(
        self->exchange_.route, self->exchange_.request, [self] { return self->ClientGone(); }, *answer);
    asio::post(self->strand_, [self, answer] {
      self->DropBody();
      self->WriteAnswer(std::move(*answer));
    });
  });
  if (queued && queued->waits) {
    waited_ = true;
    queued_job_ = queued->number;
    queued_owner_ = ex.owner;
  }
  if (queued) return;
  DropBody();
  Answer busy;
  busy.status = 503;
  busy.content_type = "text/plain";
  busy.body = "503 server busy: too many requests of this user waiting";
  WriteAnswer(std::move(busy));
}

void Session::WatchClient() {
  watching_ = true;
  socket_.async_wait(Socket::wait_read,
                     asio::bind_executor(strand_, [self = shared_from_this(), turn = watch_turn_](error_code ec) {
                       if (self->closed_ || turn != self->watch_turn_) return;
                       self->watching_ = false;
                       if (ec) return;
                       char byte;
                       error_code peeked;
                       // Bytes of a next request end the watch: the client is there.
                       if (self->socket_.receive(asio::buffer(&byte, 1), Socket::message_peek, peeked) > 0) return;
                       if (peeked == asio::error::would_block) return self->WatchClient();
                       self->client_gone_ = true;
                       const uint64_t job = std::exchange(self->queued_job_, 0);
                       if (job == 0 || !self->host_.Handlers().Withdraw(self->queued_owner_, job)) return;
                       self->DropBody();
                       self->Finish();
                     }));
}

void Session::StopWatchingClient() {
  if (!watching_) return;
  watching_ = false;
  ++watch_turn_;
  error_code ignored;
  socket_.cancel(ignored);
}

ConnectionFate Session::Fate() const {
  return ConnectionFate{exchange_.keep_alive, exchange_.http10, options_.keep_alive_timeout,
                        options_.keep_alive_max_requests};
}

void Session::WriteAnswer(Answer answer) {
  StopWatchingClient();
  if (closed_) {
    if (answer.stream && answer.stream->on_end) answer.stream->on_end();
    return;
  }
  if (answer.close || exchange_.body_unread) exchange_.keep_alive = false;
  if (answer.stream) return OpenStream(std::move(answer));
  const bool file = answer.file.has_value();
  bhttp::response_header<> head =
      AnswerHead(answer, BodyFraming::kLength, file ? answer.file->length : answer.body.size(), Fate());
  auto after = [this] { AfterAnswer(); };
  if (exchange_.head_only) return Send<bhttp::empty_body>(after, std::move(head));
  if (file) return Send<FileRangeBody>(after, std::move(head), std::move(*answer.file));
  Send<bhttp::string_body>(after, std::move(head), std::move(answer.body));
}

template <class Body, class... Args>
void Session::Send(std::function<void()> then, bhttp::response_header<> head, Args&&... body) {
  writing_ = true;
  WriteSome(std::make_shared<Outgoing<Body>>(std::move(head), std::forward<Args>(body)...), std::move(then));
}

template <class Body>
void Session::WriteSome(std::shared_ptr<Outgoing<Body>> out, std::function<void()> then) {
  // The deadline holds for each piece the client takes, not for the whole
  // answer: a slow reader of a large answer gets all of it.
  Arm(Clock::now() + options_.write_timeout, Phase::kWrite);
  bhttp::async_write_some(socket_, out->serializer,
                          asio::bind_executor(strand_, [self = shared_from_this(), out, then = std::move(then)](
                                                           error_code ec, size_t) mutable {
                            if (self->closed_) return;
                            self->Disarm();
                            if (ec) return self->Finish();
                            if (!out->Done()) return self->WriteSome(std::move(out), std::move(then));
                            self->writing_ = false;
                            then();
                          }));
}

void Session::AfterAnswer() {
  if (exchange_.body_unread) {
    // The client may still be sending the body: the answer goes first, then
    // what comes is dropped, so that the close does not reset the answer
    // away before the client reads it.
    error_code ignored;
    socket_.shutdown(Socket::shutdown_send, ignored);
    drain_buffer_ = std::make_unique<char[]>(session_cc::kDrainPiece);
    Arm(Clock::now() + session_cc::kDrainTime, Phase::kDrain);
    return Drain();
  }
  if (!exchange_.keep_alive) return Finish();
  ReadNext();
}

void Session::Refuse(int status, std::string text) {
  // What came of a refused body goes back to the budget now, not after the
  // drain.
  DropBody();
  exchange_.body_unread = true;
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
  waiting_since_.store(0);
  DropPartialHead();
  Disarm();
  client_gone_ = true;
  if (pump_) pump_->Stop();
  error_code ignored;
  socket_.shutdown(Socket::shutdown_both, ignored);
  socket_.close(ignored);
  DropBody();
}

void Session::DropBody() { exchange_.held.reset(); }

void Session::OpenStream(Answer answer) {
  auto slot = host_.Streams().TryTake(answer.owner);
  if (!slot) {
    if (answer.stream->on_end) answer.stream->on_end();
    const bool own = slot.error() == StreamRefusal::kOwnerFull;
    Answer refusal;
    refusal.status = own ? 429 : 503;
    refusal.content_type = "text/plain";
    refusal.body = own ? "429 too many open streams of this user" : "503 too many open streams";
    return WriteAnswer(std::move(refusal));
  }
  // A stream ends its connection: an HTTP/1.0 client, which reads no
  // chunks, reads it to the close.
  exchange_.keep_alive = false;
  const bool chunked = !exchange_.http10;
  // A proxy in front passes the events on as they come.
  answer.headers.emplace_back("X-Accel-Buffering", "no");
  bhttp::response_header<> head = AnswerHead(answer, chunked ? BodyFraming::kChunked : BodyFraming::kClose, 0, Fate());
  pump_ = std::make_shared<StreamPump>(std::move(*answer.stream), std::move(*slot), answer.owner, chunked, strand_,
                                       host_.Handlers(), [weak = weak_from_this()] {
                                         if (auto self = weak.lock()) self->FlushStream();
                                       });
  // The head goes out at once, and the first events right behind it.
  Send<bhttp::empty_body>(
      [this] {
        if (exchange_.head_only) return Finish();
        WatchPeer();
        pump_->Start();
      },
      std::move(head));
}

void Session::FlushStream() {
  if (closed_ || writing_ || !pump_) return;
  std::string data = pump_->Take();
  if (data.empty()) {
    if (pump_->Over()) Finish();
    return;
  }
  auto buffer = std::make_shared<std::string>(std::move(data));
  writing_ = true;
  Arm(Clock::now() + options_.write_timeout, Phase::kWrite);
  asio::async_write(socket_, asio::buffer(*buffer),
                    asio::bind_executor(strand_, [self = shared_from_this(), buffer](error_code ec, size_t) {
                      self->writing_ = false;
                      if (self->closed_) return;
                      self->Disarm();
                      self->pump_->Sent(buffer->size());
                      if (ec) return self->Finish();
                      self->FlushStream();
                    }));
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

}  // namespace http

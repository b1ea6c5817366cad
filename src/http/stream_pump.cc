/*
 * Drives a streamed response body in separate runs. Pump sends the body to the handler threads,
 * and its result is posted back to the strand, where the run flags change. Bytes go from
 * Writer::Write into a buffer, a flush is posted, and the connection calls Take, then Sent once
 * they reach the socket. A stream ends when the body returns false or throws, when the writer is
 * gone, or on Stop; Release then lets go of the body and the slot.
 */
#include "http/stream_pump.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <chrono>
#include <mutex>
#include <utility>

namespace http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {
namespace stream_pump_cc {

// A stream whose client leaves this much unread has a client that is gone.
constexpr size_t kMaxUnsentBytes = 1 << 20;
// How often a stream's body runs unasked: a stream with a wake runs on its
// Notify, so its tick only keeps the keep-alive comment and the end in time.
constexpr auto kTick = std::chrono::milliseconds(250);
constexpr auto kWokenTick = std::chrono::seconds(1);

}  // namespace stream_pump_cc
}  // namespace

// The body's side of the stream: pieces queued until the connection takes
// them. Safe for any thread.
class StreamPump::Writer : public StreamWriter {
 public:
  Writer(bool chunked, Strand strand, std::function<void()> flush)
      : chunked_(chunked), strand_(std::move(strand)), flush_(std::move(flush)) {}

  bool Write(std::string_view data) override {
    if (gone_.load()) return false;
    // A zero-length chunk would mark the end of a chunked body, so an empty piece is never framed.
    if (data.empty()) return true;
    std::string frame = chunked_ ? beast::buffers_to_string(bhttp::make_chunk(asio::buffer(data.data(), data.size())))
                                 : std::string(data);
    {
      std::lock_guard lock(mu_);
      // Counts framed bytes both queued and taken but not yet Sent: "hello" as a chunk is
      // 5\r\nhello\r\n, 10 bytes. A piece that would pass the limit is dropped whole, and every
      // later Write fails.
      if (unsent_ + frame.size() > stream_pump_cc::kMaxUnsentBytes) {
        gone_.store(true);
        return false;
      }
      unsent_ += frame.size();
      pending_ += frame;
    }
    asio::post(strand_, flush_);
    return true;
  }
  bool Alive() override { return !gone_.load(); }

  // The end of the body, after which the stream is over.
  void Terminate() {
    std::lock_guard lock(mu_);
    if (chunked_) pending_ += beast::buffers_to_string(bhttp::make_chunk_last());
  }
  std::string Take() {
    std::lock_guard lock(mu_);
    return std::exchange(pending_, std::string());
  }
  void Sent(size_t n) {
    std::lock_guard lock(mu_);
    // The closing chunk is not counted in unsent_, so n can be larger: 10 counted and 15 sent must
    // give 0, not wrap round.
    unsent_ -= std::min(unsent_, n);
  }
  void SetGone() { gone_.store(true); }

 private:
  const bool chunked_;
  const Strand strand_;
  const std::function<void()> flush_;
  std::atomic<bool> gone_{false};
  std::mutex mu_;
  std::string pending_;
  size_t unsent_ = 0;
};

StreamPump::StreamPump(StreamBody body, std::shared_ptr<void> slot, std::string owner, bool chunked, Strand strand,
                       HandlerTurns& handlers, std::function<void()> flush)
    : body_(std::move(body)),
      slot_(std::move(slot)),
      owner_(std::move(owner)),
      strand_(std::move(strand)),
      handlers_(handlers),
      flush_(std::move(flush)),
      writer_(std::make_shared<Writer>(chunked, strand_, flush_)),
      tick_(strand_) {}

StreamPump::~StreamPump() {
  if (!released_ && body_.on_end) body_.on_end();
}

void StreamPump::Start() {
  if (body_.wake) {
    // The weak pointer keeps the wake from holding the pump alive, and the post brings the run
    // onto the strand.
    body_.wake->Attach([weak = weak_from_this(), strand = strand_] {
      asio::post(strand, [weak] {
        if (auto self = weak.lock()) self->Pump();
      });
    });
  }
  Pump();
  Tick();
}

std::string StreamPump::Take() { return writer_->Take(); }

void StreamPump::Sent(size_t n) { writer_->Sent(n); }

void StreamPump::Stop() {
  stopped_ = true;
  writer_->SetGone();
  Release();
}

void StreamPump::Pump() {
  if (stopped_ || over_) return;
  if (pumping_) {
    // Any number of requests during a run collapse into one further run.
    pump_again_ = true;
    return;
  }
  pumping_ = true;
  pump_again_ = false;
  handlers_.Run(owner_, [self = shared_from_this()] {
    bool more = false;
    try {
      more = self->body_.body(*self->writer_);
    } catch (...) {
      more = false;
    }
    asio::post(self->strand_, [self, more] {
      self->pumping_ = false;
      // Release does nothing while pumping_ is set, so a Stop made during the run is completed
      // here.
      if (self->stopped_) return self->Release();
      if (!more || !self->writer_->Alive()) {
        // Set before flush_, so the connection finds Over true when it takes the last bytes.
        self->over_ = true;
        self->Release();
        self->writer_->Terminate();
        return self->flush_();
      }
      if (self->pump_again_) self->Pump();
    });
  });
}

void StreamPump::Tick() {
  tick_.expires_after(body_.wake ? stream_pump_cc::kWokenTick : stream_pump_cc::kTick);
  tick_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    // Cancelling cannot recall a wait that has already expired, so the flags are tested as well as
    // ec.
    if (ec || self->stopped_ || self->over_) return;
    self->Pump();
    self->Tick();
  });
}

void StreamPump::Release() {
  if (released_ || pumping_) return;
  released_ = true;
  // Moved out before body_ is cleared and called last, when released_ already blocks a second
  // call.
  std::function<void()> on_end = std::move(body_.on_end);
  body_ = StreamBody{};
  slot_.reset();
  tick_.cancel();
  if (on_end) on_end();
}

}  // namespace http

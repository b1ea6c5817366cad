/*
 * Formats queued messages as server-sent event text and writes them through callbacks handed to
 * the server. Senders append to a queue under a mutex and notify a wake object; the pump callback
 * takes messages off one at a time, and an empty queue leads to a keep-alive check instead. Only
 * the first Stream call has an effect, since it clears the stored context.
 */
#include "http/sse.h"

#include <chrono>

#include "util/text.h"

namespace http {

std::string FormatSSEEvent(std::string_view name, const util::Json& data) {
  std::string out = "event:";
  out += util::ReplaceAll(util::ReplaceAll(name, "\n", "\\n"), "\r", "\\r");
  out += "\ndata:";
  if (data.is_object() || data.is_array()) {
    out += util::DumpJsonHTMLEscaped(data);
  } else {
    std::string text = data.is_string() ? data.get<std::string>() : util::DumpJson(data);
    // CR is escaped because it alone would end a line; "a\r\nb" goes out as "data:a\r", with the
    // CR spelled out, then "data:b".
    out += util::ReplaceAll(util::ReplaceAll(text, "\r", "\\r"), "\n", "\ndata:");
  }
  out += "\n\n";
  return out;
}

EventWriter::EventWriter(StreamWriter& writer, std::chrono::steady_clock::duration keep_alive)
    : writer_(writer), keep_alive_(keep_alive), last_write_(std::chrono::steady_clock::now()) {}

bool EventWriter::Write(std::string_view text) {
  last_write_ = std::chrono::steady_clock::now();
  return writer_.Write(text);
}

bool EventWriter::Event(std::string_view name, const util::Json& data) { return Write(FormatSSEEvent(name, data)); }

bool EventWriter::Idle() {
  if (std::chrono::steady_clock::now() - last_write_ < keep_alive_) return writer_.Alive();
  return Write(kKeepAliveComment);
}

void SetEventStreamHeaders(Context& c) {
  c.SetHeader("Cache-Control", "no-cache");
  if (c.ResponseHeader("Access-Control-Allow-Origin").empty()) c.SetHeader("Access-Control-Allow-Origin", "*");
}

std::shared_ptr<SSE> SSE::NewSSE(Context& c) {
  SetEventStreamHeaders(c);
  return std::shared_ptr<SSE>(new SSE(c));
}

void SSE::Push(SSEMessage message, bool droppable) {
  {
    std::lock_guard lock(mu_);
    if (closed_.load()) return;
    if (droppable) {
      // Only droppable messages count here: with ten waiting, the eleventh is discarded without
      // telling its sender, while a SendNoDrop message takes no slot.
      if (droppable_ >= kQueueSize) return;
      ++droppable_;
    }
    queue_.push_back({std::move(message), droppable});
  }
  wake_->Notify();
}

void SSE::Send(std::string name, util::Json data) { Push({std::move(name), std::move(data)}, true); }

void SSE::SendNoDrop(std::string name, util::Json data) { Push({std::move(name), std::move(data)}, false); }

void SSE::Close() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so that no Push can pass its closed check and then append after this.
    closed_.store(true);
  }
  wake_->Notify();
}

void SSE::Stream(std::function<void()> on_end) {
  Context* c = c_;
  c_ = nullptr;
  if (c == nullptr) return;
  // The server keeps the stream alive through these callbacks until it ends.
  std::shared_ptr<SSE> self = shared_from_this();
  util::Context done = c->RequestContext();
  c->Stream(StreamBody{
      "text/event-stream",
      [self, done, events = std::shared_ptr<EventWriter>()](StreamWriter& writer) mutable {
        // Made once and kept between calls, so the quiet time is measured across them.
        if (!events) events = std::make_shared<EventWriter>(writer);
        if (self->Pump(*events, done)) return true;
        self->Close();
        return false;
      },
      [self, on_end = std::move(on_end)] {
        self->Close();
        if (on_end) on_end();
      },
      wake_,
  });
}

bool SSE::Pump(EventWriter& events, const util::Context& done) {
  while (!done.Done()) {
    std::unique_lock lock(mu_);
    if (queue_.empty()) {
      // Checked only on an empty queue, so messages queued before Close are still written.
      if (closed_.load()) return false;
      lock.unlock();
      return events.Idle();
    }
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    if (next.droppable) --droppable_;
    // Released before writing, so that senders never wait on the write.
    lock.unlock();
    if (!events.Event(next.message.Type, next.message.Data)) return false;
  }
  // Once the request's context is done, whatever is still queued is left unwritten.
  return false;
}

}  // namespace http

/*
 * Carries one request through its handler chain and gathers the answer on the way. Handlers read
 * the request through the accessors, share values through the keys, and write into a single
 * Answer, which TakeAnswer finally moves out. One index marks the position in the chain, so
 * running on, aborting and stopping after the head checks all come down to comparing or setting
 * it.
 */
#include "http/context.h"

#include <utility>

#include "util/text.h"

namespace http {

// The request is held by reference and the chain by pointer, so both must outlive the Context; the
// other arguments are owned.
Context::Context(const Request& req, const HandlersChain* chain, std::map<std::string, std::string> params,
                 std::string client_ip, util::Context done)
    : req_(req), chain_(chain), params_(std::move(params)), client_ip_(std::move(client_ip)), done_(std::move(done)) {}

const std::string& Context::Method() const { return req_.method; }
const std::string& Context::Path() const { return req_.path; }
const std::string& Context::Body() const { return req_.body; }
const std::string& Context::RemoteAddr() const { return req_.remote_addr; }

std::string Context::Header(const std::string& name) const { return req_.HeaderValue(name); }

size_t Context::HeaderCount(const std::string& name) const { return req_.HeaderCount(name); }

std::string Context::Query(const std::string& name) const {
  auto it = req_.params.find(name);
  return it == req_.params.end() ? std::string() : it->second;
}

std::vector<std::string> Context::QueryValues(const std::string& name) const {
  std::vector<std::string> out;
  auto range = req_.params.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

std::string Context::Param(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? "" : it->second;
}

// Unlike Param and Query, this tells a key that was not set from one set to "".
std::optional<std::string> Context::Get(const std::string& key) const {
  auto it = keys_.find(key);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

// A handler may call Next itself to run the rest before its own remaining code; the outer loop
// then finds the index at the end and stops. A handler that merely returns lets the loop go on.
// Abort moves the index past any chain, so no further handler starts, though those already running
// finish.
void Context::Next() {
  while (index_ < chain_->size()) {
    // With 2 checks and a chain of 4, handlers 0 and 1 run and the head passes at index 2. With 2
    // checks and a chain of 2, it passes at index 1, before the last handler. Without
    // CheckHeadOnly, neither condition holds.
    if (index_ >= head_checks_ || (head_checks_ != kAborted && index_ + 1 == chain_->size())) {
      head_passed_ = true;
      return;
    }
    // The index advances before the call, so that a nested Next starts at the following handler
    // instead of this one again.
    const HandlerFunc& handler = (*chain_)[index_++];
    handler(*this);
  }
}

void Context::AbortWithStatus(int status) {
  answer_.status = status;
  Abort();
}

// Names match whatever their case, and a replaced header keeps its first spelling and its place.
void Context::SetHeader(const std::string& name, std::string value) {
  for (auto& [key, current] : answer_.headers) {
    if (util::EqualFold(key, name)) {
      current = std::move(value);
      return;
    }
  }
  answer_.headers.emplace_back(name, std::move(value));
}

std::string Context::ResponseHeader(const std::string& name) const {
  for (const auto& [key, value] : answer_.headers) {
    if (util::EqualFold(key, name)) return value;
  }
  return "";
}

void Context::Data(int status, std::string content_type, std::string body) {
  answer_.status = status;
  answer_.content_type = std::move(content_type);
  answer_.body = std::move(body);
  answer_.file.reset();
}

void Context::JSON(int status, const util::Json& value) { JSONText(status, util::DumpJson(value)); }

void Context::JSONText(int status, std::string text) {
  Data(status, "application/json; charset=utf-8", std::move(text));
}

void Context::Stream(StreamBody stream) {
  answer_.status = 200;
  // Copied before the stream is moved from below.
  answer_.content_type = stream.content_type;
  answer_.body.clear();
  answer_.stream = std::move(stream);
}

void Context::SendFile(int status, FileBody file) {
  answer_.status = status;
  answer_.content_type = file.content_type;
  answer_.body.clear();
  answer_.file = std::move(file);
}

void Context::ClearBody() {
  answer_.content_type.clear();
  answer_.body.clear();
  answer_.file.reset();
  // A stream dropped here still gets its on_end call, which has to come before the reset that
  // destroys it.
  if (answer_.stream && answer_.stream->on_end) answer_.stream->on_end();
  answer_.stream.reset();
}

// Leaves a default Answer behind, so a second call would not return the same content.
Answer Context::TakeAnswer() {
  // A stream goes out under its own type, whatever was set after it.
  if (answer_.stream) answer_.content_type = answer_.stream->content_type;
  answer_.owner = Get("uid").value_or("");
  return std::exchange(answer_, Answer{});
}

}  // namespace http

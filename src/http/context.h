#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/answer.h"
#include "http/request.h"
#include "util/context.h"
#include "util/error.h"
#include "util/json.h"

namespace http {

class Context;
using HandlerFunc = std::function<void(Context&)>;
using HandlersChain = std::vector<HandlerFunc>;

// One request on its way through the middleware chain: the request as
// received, the answer being built, request keys, attached errors and the
// position in the chain.
class Context {
 public:
  Context(const Request& req, const HandlersChain* chain, std::map<std::string, std::string> params,
          std::string client_ip, util::Context done);

  // Request.
  const std::string& Method() const;
  const std::string& Path() const;
  // The route pattern that matched ("/media/:id"), empty when none did.
  const std::string& FullPath() const { return full_path_; }
  void SetFullPath(std::string pattern) { full_path_ = std::move(pattern); }
  // Header values exactly as sent; the first one of a repeated header.
  std::string Header(const std::string& name) const;
  size_t HeaderCount(const std::string& name) const;
  std::string Query(const std::string& name) const;
  std::vector<std::string> QueryValues(const std::string& name) const;
  std::string Param(const std::string& name) const;
  const std::string& Body() const;
  // The direct peer of the connection.
  const std::string& RemoteAddr() const;
  // The client address: from the forwarding headers when the peer is the
  // trusted proxy, else the peer.
  const std::string& ClientIP() const { return client_ip_; }
  // Ends when the server stops.
  const util::Context& RequestContext() const { return done_; }

  // Request keys ("uid", "deviceId").
  void Set(const std::string& key, std::string value) { keys_[key] = std::move(value); }
  std::optional<std::string> Get(const std::string& key) const;

  // Errors attached for the request log.
  void AttachError(util::Error error) { errors_.push_back(std::move(error)); }
  const std::vector<util::Error>& Errors() const { return errors_; }

  // Runs the rest of the chain.
  void Next();
  // Makes the chain a check of the head, run before the body is read: it
  // runs its first `checks` handlers at most, short of the route's own, and
  // HeadPassed tells whether it got past them.
  void CheckHeadOnly(size_t checks) { head_checks_ = checks; }
  bool HeadPassed() const { return head_passed_; }
  void Abort() { index_ = kAborted; }
  void AbortWithStatus(int status);

  // Answer.
  void SetStatus(int status) { answer_.status = status; }
  int Status() const { return answer_.status; }
  void SetHeader(const std::string& name, std::string value);
  std::string ResponseHeader(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const { return answer_.headers; }
  void Data(int status, std::string content_type, std::string body);
  void JSON(int status, const util::Json& value);
  // A JSON body already written as text.
  void JSONText(int status, std::string text);
  void Stream(StreamBody stream);
  void SendFile(int status, FileBody file);
  // Drops the body, headers set so far stay.
  void ClearBody();
  const std::string& ResponseBody() const { return answer_.body; }
  const std::string& ContentType() const { return answer_.content_type; }
  // The answer, moved out for writing, for the user of the request key
  // "uid".
  Answer TakeAnswer();
  // Whether the client has closed its side of the connection; work for it
  // can stop.
  bool ClientGone() const { return client_gone_ && client_gone_(); }
  void SetClientGone(std::function<bool()> probe) { client_gone_ = std::move(probe); }

 private:
  static constexpr size_t kAborted = static_cast<size_t>(1) << 30;

  const Request& req_;
  const HandlersChain* chain_;
  size_t index_ = 0;
  size_t head_checks_ = kAborted;
  bool head_passed_ = false;
  std::function<bool()> client_gone_;
  std::map<std::string, std::string> params_;
  std::string client_ip_;
  util::Context done_;
  std::string full_path_;
  std::map<std::string, std::string> keys_;
  std::vector<util::Error> errors_;
  Answer answer_;
};

}  // namespace http

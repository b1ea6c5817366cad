#pragma once

#include <unistd.h>

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "http/answer.h"

namespace http {

// A part of an open file as the body of a Beast answer: each piece is read
// when the socket has taken the one before, so one piece is held at a time.
// A file cut short under the answer fails the write.
struct FileRangeBody {
  using value_type = FileBody;

  static uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(boost::system::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::system::error_code& ec) {
      ec = {};
      if (sent_ >= body_.length) return boost::none;
      if (!piece_) piece_ = std::make_unique<char[]>(kPiece);
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, body_.length - sent_));
      ssize_t n;
      do {
        n = ::pread(body_.file->get(), piece_.get(), want, static_cast<off_t>(body_.offset + sent_));
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        ec = n < 0 ? boost::system::error_code(errno, boost::system::system_category())
                   : boost::system::error_code(boost::asio::error::eof);
        return boost::none;
      }
      sent_ += static_cast<uint64_t>(n);
      return {{const_buffers_type(piece_.get(), static_cast<size_t>(n)), sent_ < body_.length}};
    }

   private:
    static constexpr size_t kPiece = 64 << 10;

    const value_type& body_;
    std::unique_ptr<char[]> piece_;
    uint64_t sent_ = 0;
  };
};

}  // namespace http

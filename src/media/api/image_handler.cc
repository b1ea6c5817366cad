// GET /media/image: posters and stills from the process's image cache.
#include "http/file_response.h"
#include "http/response.h"
#include "logging/eventlog.h"
#include "media/api/handler.h"
#include "media/domain/logger.h"
#include "media/imagecache/errors.h"
#include "util/dirpath.h"

namespace media::api {
namespace {
namespace image_handler_cc {

// An image never runs as a page of ours, even an SVG with scripts in it.
void SetImageSafetyHeaders(http::Context& c) {
  // nosniff holds the browser to the content type sent, so it does not guess HTML or script from
  // the bytes.
  c.SetHeader("X-Content-Type-Options", "nosniff");
  // A sandbox with nothing granted blocks scripts and gives the answer an opaque origin when it is
  // opened directly; inline styles stay usable.
  c.SetHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
}

bool isImageRequestError(const util::Error& error) { return error.Is(imagecache::kErrInvalidImageURL); }
bool isImageServiceBusy(const util::Error& error) { return error.Is(imagecache::kErrImageDownloadQueueBusy); }

}  // namespace image_handler_cc
}  // namespace

void Handler::GetCachedImage(http::Context& c) const {
  std::string url = c.Query("url");
  if (url.empty()) return http::Error(c, 400, "image url is required");
  auto cached = imageCache_->Get(c.RequestContext(), url);
  if (cached) {
    image_handler_cc::SetImageSafetyHeaders(c);
    util::Status served = http::File(c, std::move(cached->file), cached->content_type);
    if (served) return;
    // A failed serve replaces the cache result, so one error path below answers both kinds of
    // failure. By now cached->file has been moved from.
    cached = util::Fail(served.error());
  }
  const util::Error& error = cached.error();
  if (image_handler_cc::isImageRequestError(error)) return http::Error(c, 400, error.message());
  bool busy = image_handler_cc::isImageServiceBusy(error);
  // Only a busy download queue gives 503. Other failures that get here give 502, as a bad url has
  // already been answered with 400 and no log entry.
  int status = busy ? 503 : 502;
  logging::eventlog::Warn(domain::GetLogger(http::GetUserID(c), {"image"}),
                          busy ? "媒体图片缓存队列繁忙" : "媒体图片缓存失败",
                          {"图片URL: " + util::SafeURLForLog(url), "错误: " + error.message()});
  http::Error(c, status, error.message());
}

}  // namespace media::api

/*
 * Downloads an image in up to a few attempts, each streaming the body through its own file writer.
 * An attempt reports either an image, a final error, or an error with a delay after which to try
 * again. The file is committed only once status, size, declared type and first bytes have all
 * passed.
 */
#include "media/imagecache/downloader.h"

#include <fmt/format.h>

#include "media/imagecache/image_file.h"
#include "media/imagecache/image_type.h"
#include "media/imagecache/retry_after.h"
#include "util/text.h"

namespace media::imagecache {
namespace {
namespace downloader_cc {

// Counts the first try too, so there are at most three waits.
constexpr int kAttempts = 4;

bool IsSuccess(int status) { return status >= 200 && status <= 299; }

std::string ContentTypeOf(const http::client::Response& response) {
  return util::ToLower(util::TrimSpace(response.HeaderValue("Content-Type")));
}

bool IsImageType(const std::string& content_type) { return content_type.starts_with("image/"); }

}  // namespace downloader_cc
}  // namespace

util::Result<DownloadedImage> Downloader::Download(const util::Context& ctx, const std::string& url,
                                                   const std::string& cache_path) const {
  for (int attempt = 0;; ++attempt) {
    Attempt outcome = DownloadOnce(ctx, url, cache_path, attempt);
    // The last attempt returns its own error at once instead of waiting for a try that will not
    // come.
    if (outcome.image || !outcome.retry_after || attempt == downloader_cc::kAttempts - 1) {
      return std::move(outcome.image);
    }
    // A true result means that the context ended during the wait, and its error replaces that of
    // the download.
    if (ctx.WaitFor(*outcome.retry_after)) return util::Fail(*ctx.Err());
  }
}

Downloader::Attempt Downloader::DownloadOnce(const util::Context& ctx, const std::string& url,
                                             const std::string& cache_path, int attempt) const {
  // A new writer for each attempt: the old one has removed its temporary file, so no bytes of a
  // failed try are left in the next.
  ImageFileWriter writer(cache_path);
  std::optional<util::Error> write_error;
  auto sink = [&](const http::client::Response& head, std::string_view piece) {
    // The body of an error page or a non-image is skipped without touching the disk; the checks
    // after the transfer then name the reason.
    if (!downloader_cc::IsSuccess(head.status) || !downloader_cc::IsImageType(downloader_cc::ContentTypeOf(head))) {
      return true;  // body dropped
    }
    if (auto written = writer.Write(piece); !written) {
      write_error = written.error();
      return false;
    }
    // Stops the transfer as soon as the limit is passed, instead of reading a huge body to its
    // end.
    return !writer.Oversized();
  };

  auto response = client_.Get(ctx, http::client::Request{url, {}}, sink);
  // The sink's own failures come before the response check, so the caller learns the real cause
  // and not just that the transfer was cut short.
  if (write_error) return {util::Fail(*write_error), std::nullopt};
  if (writer.Oversized()) return {util::Fail("image exceeds max size"), std::nullopt};
  if (!response) return {util::FailWrap("download image failed", response.error()), std::nullopt};
  // Only this branch can lead to a retry, and only if the status yields a delay; transfer, size
  // and type errors are final.
  if (!downloader_cc::IsSuccess(response->status)) {
    return {util::Fail(fmt::format("download image failed with status {}", response->status)),
            RetryDelayForResponse(response->status, attempt, response->HeaderValue("Retry-After"))};
  }
  std::string content_type = downloader_cc::ContentTypeOf(*response);
  if (!downloader_cc::IsImageType(content_type)) {
    return {util::Fail("invalid image content type: " + content_type), std::nullopt};
  }
  // The type that is served comes from the bytes, never from the sender.
  std::optional<std::string> sniffed = SniffImageType(writer.Head());
  // An empty body ends here as well, since it has no first bytes to match.
  if (!sniffed) return {util::Fail("unsupported image type: not JPEG, PNG or WebP"), std::nullopt};
  auto committed = writer.Commit();
  if (!committed) return {util::Fail(committed.error()), std::nullopt};
  return {DownloadedImage{std::move(*sniffed), std::move(*committed)}, std::nullopt};
}

}  // namespace media::imagecache

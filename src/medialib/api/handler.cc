/*
 * Answers the HTTP routes for a user's media libraries. A handler checks its input, resolves the
 * caller's manager through withMediaLibraryManager or withLibraryID, calls the querier or operator
 * service and turns the result into a response. Library-specific failures go through
 * handleServiceError, which picks the status. Changes are logged only after the service has
 * succeeded. The debug routes act on the metadata provider instead and first pass debugAllowed.
 */
#include "medialib/api/handler.h"

#include <fmt/format.h>

#include <optional>

#include "http/binding.h"
#include "http/path_id.h"
#include "http/response.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "medialib/api/status_stream.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "medialib/scan/unmounted_shares.h"
#include "mediameta/provider.h"
#include "util/json.h"

namespace medialib::api {

using logging::eventlog::Field;

namespace {
namespace handler_cc {

// A text of the body with a control character is refused like a wrong type.
void RefuseControlCharacters(util::Status& status, std::string_view key, const std::string& value) {
  // A status that has already failed is left alone, so checks can be chained and the first error
  // is the one reported.
  if (!status) return;
  // The bytes are read as unsigned because UTF-8 text has bytes of 0x80 and above, which a signed
  // char would turn negative and so count as below 0x20. A tab (0x09) is refused, while 0xC3
  // passes.
  for (unsigned char ch : value) {
    if (ch < 0x20 || ch == 0x7f) {
      status =
          util::Fail(util::Error(std::string(key) + " must not contain control characters", util::kErrInvalidRequest));
      return;
    }
  }
}

// A library without a runner is one the user does not have; a refused path
// and a library that cannot be scanned now are the caller's errors.
void handleServiceError(http::Context& c, const util::Error& error) {
  if (error.Is(domain::kErrLibraryNotFound) || error.Is(domain::kErrLibraryRunnerNotFound)) {
    return http::NotFound(c, std::string(domain::kErrLibraryNotFound.text));
  }
  if (error.Is(domain::kErrPathRequired) || error.Is(domain::kErrPathNotDirectory) || error.Is(domain::kErrNotExist) ||
      error.Is(domain::kErrLibraryPathRefused)) {
    return http::ValidationErrorWithError(c, error);
  }
  // These errors concern the state of the library rather than the input, hence a conflict answer
  // instead of a validation error.
  if (error.Is(domain::kErrLibraryBusy) || error.Is(domain::kErrLibraryDisabled) ||
      error.Is(domain::kErrNoScannableLibraries)) {
    return http::Error(c, 409, error.message());
  }
  // Any error not listed above counts as a server fault, so a new domain error meant for the
  // caller has to be added to one of the groups.
  http::InternalServerErrorWithError(c, error);
}

}  // namespace handler_cc
}  // namespace

// The local result keeps the manager alive while `next` runs. The reference passed to `next` must
// not be kept beyond that call.
void Handler::withMediaLibraryManager(http::Context& c, const WithManager& next) const {
  std::string uid = http::GetUserID(c);
  auto manager = resolveManager_(uid);
  if (!manager) return http::InternalServerErrorWithError(c, manager.error());
  next(**manager, uid);
}

// The id is parsed before the manager is resolved, so a bad id is answered without touching the
// user's service.
void Handler::withLibraryID(http::Context& c, const WithLibrary& next) const {
  auto id = http::PathID(c);
  if (!id) {
    // No library can have an id beyond the stored range.
    if (id.error().Is(util::kErrNotFound)) return http::NotFound(c, std::string(domain::kErrLibraryNotFound.text));
    return http::ValidationErrorWithError(c, id.error());
  }
  withMediaLibraryManager(c, [&](Manager& m, const std::string&) { next(m, *id); });
}

// No single library is addressed here, so every query error is answered as a server error.
void Handler::ListLibraries(http::Context& c) const {
  withMediaLibraryManager(c, [&](Manager& m, const std::string&) {
    auto libraries = m.QuerierService()->GetLibraries();
    if (!libraries) return http::InternalServerErrorWithError(c, libraries.error());
    http::SuccessWithData(c, util::Json(*libraries));
  });
}

// Resolves the manager itself because the stream takes over the shared pointer, whereas
// withMediaLibraryManager lends only a reference for the length of a callback.
void Handler::GetLibraryStatusStream(http::Context& c) const {
  std::string uid = http::GetUserID(c);
  auto manager = resolveManager_(uid);
  if (!manager) return http::InternalServerErrorWithError(c, manager.error());
  // The namespace is needed: the bare name would find this method instead of the free function.
  api::GetLibraryStatusStream(c, std::move(*manager), uid);
}

// Sends the 403 itself when it returns false, so the caller must return without writing another
// response.
bool Handler::debugAllowed(http::Context& c) const {
  if (debugRoutes_) return true;
  http::Error(c, 403, "debug routes are disabled");
  return false;
}

// The user id goes only into the log line; the provider is not told whose request started the
// recording.
void Handler::StartMediaMetaCacheRecordForDebug(http::Context& c) const {
  if (!debugAllowed(c)) return;
  std::string uid = http::GetUserID(c);
  mediameta::GetInstance()->StartCacheDebugRecord();
  logging::eventlog::Info(logging::GetInstance(), "元数据缓存调试记录开始", {Field("用户ID", std::string_view(uid))});
  http::Success(c);
}

void Handler::StopMediaMetaCacheRecordForDebug(http::Context& c) const {
  if (!debugAllowed(c)) return;
  std::string uid = http::GetUserID(c);
  mediameta::GetInstance()->StopCacheDebugRecord();
  logging::eventlog::Info(logging::GetInstance(), "元数据缓存调试记录停止", {Field("用户ID", std::string_view(uid))});
  http::Success(c);
}

void Handler::GetLibrary(http::Context& c) const {
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    auto library = m.QuerierService()->GetLibrary(id);
    if (!library) return handler_cc::handleServiceError(c, library.error());
    http::SuccessWithData(c, util::Json(*library));
  });
}

void Handler::ListLibraryItems(http::Context& c) const {
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    auto items = m.QuerierService()->GetLibraryItems(id);
    if (!items) return handler_cc::handleServiceError(c, items.error());
    util::Json out = util::Json::object();
    // Creating the array first makes a library without items answer with an empty list instead of
    // null.
    out["items"] = util::Json::array();
    for (const auto& item : *items) out["items"].push_back(util::Json(*item));
    out["libraryId"] = id;
    http::SuccessWithData(c, out);
  });
}

// Both fields are optional to the binder: a missing one stays an empty string and is left for the
// operator to judge. Body errors are answered before the manager is resolved.
void Handler::CreateLibrary(http::Context& c) const {
  std::string name;
  std::string path;
  http::Binder binder = http::Binder::JSONBody(c);
  util::Status bound = binder.Optional("name", &name).Optional("path", &path).Status();
  handler_cc::RefuseControlCharacters(bound, "name", name);
  handler_cc::RefuseControlCharacters(bound, "path", path);
  if (!bound) return http::ValidationErrorWithError(c, bound.error());
  withMediaLibraryManager(c, [&](Manager& m, const std::string&) {
    if (auto created = m.OperatorService()->CreateLibrary(name, path); !created) {
      return handler_cc::handleServiceError(c, created.error());
    }
    logging::eventlog::Info(m.Logger(), "媒体库创建完成",
                            {Field("名称", std::string_view(name)), Field("路径", std::string_view(path))});
    http::Success(c);
  });
}

void Handler::TriggerAllLibraryScans(http::Context& c) const {
  withMediaLibraryManager(c, [&](Manager& m, const std::string&) {
    if (auto triggered = m.OperatorService()->TriggerAllLibraryScans(); !triggered) {
      return handler_cc::handleServiceError(c, triggered.error());
    }
    http::Success(c);
  });
}

// Optional strings tell a missing field from an empty one: without a name the operator receives an
// empty optional, while "" is passed on as a name.
void Handler::UpdateLibrary(http::Context& c) const {
  std::optional<std::string> name;
  std::optional<std::string> path;
  http::Binder binder = http::Binder::JSONBody(c);
  util::Status bound = binder.Optional("name", &name).Optional("path", &path).Status();
  if (bound && name) handler_cc::RefuseControlCharacters(bound, "name", *name);
  if (!bound) return http::ValidationErrorWithError(c, bound.error());
  // Any path is refused, even one equal to the current path, rather than silently ignored. This is
  // why it needs no control character check.
  if (path) return http::ValidationErrorWithError(c, util::Error(domain::kErrLibraryPathUpdateNotSupported));
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    if (auto updated = m.OperatorService()->UpdateLibrary(id, app::UpdateLibraryRequest{name}); !updated) {
      return handler_cc::handleServiceError(c, updated.error());
    }
    logging::eventlog::Info(m.Logger(), "媒体库更新完成", {Field("媒体库ID", id)});
    http::Success(c);
  });
}

void Handler::DeleteLibrary(http::Context& c) const {
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    if (auto deleted = m.OperatorService()->DeleteLibrary(id); !deleted) {
      return handler_cc::handleServiceError(c, deleted.error());
    }
    logging::eventlog::Info(m.Logger(), "媒体库删除完成", {Field("媒体库ID", id)});
    http::Success(c);
  });
}

// Only the exact words pass: "true" accepts new disks, "false" or no value does not, and "1" or
// "TRUE" is answered with a validation error.
void Handler::TriggerLibraryScan(http::Context& c) const {
  const std::string accept = c.Query(scan::kAcceptDiskParam);
  if (!accept.empty() && accept != "true" && accept != "false") {
    return http::ValidationErrorWithError(
        c, util::Error(fmt::format("{} must be true or false", scan::kAcceptDiskParam), util::kErrInvalidRequest));
  }
  const bool accept_disks = accept == "true";
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    if (auto triggered = m.OperatorService()->TriggerLibraryScan(id, accept_disks); !triggered) {
      return handler_cc::handleServiceError(c, triggered.error());
    }
    // The disk line is added only when the caller asked for it, so an ordinary manual scan logs
    // two lines.
    std::vector<std::string> lines = {Field("媒体库ID", id), "触发来源: manual"};
    if (accept_disks) lines.push_back("接受新磁盘: true");
    logging::eventlog::Info(m.Logger(), "用户触发媒体库扫描", std::move(lines));
    http::Success(c);
  });
}

// The response carries no failure records; it only confirms that the operator's call succeeded.
void Handler::LogLibraryMetaFailures(http::Context& c) const {
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    if (auto logged = m.OperatorService()->LogLibraryMetaFailures(id); !logged) {
      return handler_cc::handleServiceError(c, logged.error());
    }
    logging::eventlog::Info(m.Logger(), "用户请求输出元数据失败记录", {Field("媒体库ID", id)});
    http::Success(c);
  });
}

// Clears the records of the whole library, where ClearLibraryMetaFailure below passes on a single
// path.
void Handler::ClearLibraryMetaFailures(http::Context& c) const {
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    if (auto cleared = m.OperatorService()->ClearLibraryMetaFailures(id); !cleared) {
      return handler_cc::handleServiceError(c, cleared.error());
    }
    logging::eventlog::Info(m.Logger(), "媒体库元数据失败记录清理完成", {Field("媒体库ID", id)});
    http::Success(c);
  });
}

// The path comes from the JSON body and is checked before the library id. A missing path reaches
// the operator as an empty string.
void Handler::ClearLibraryMetaFailure(http::Context& c) const {
  std::string path;
  http::Binder binder = http::Binder::JSONBody(c);
  util::Status bound = binder.Optional("path", &path).Status();
  handler_cc::RefuseControlCharacters(bound, "path", path);
  if (!bound) return http::ValidationErrorWithError(c, bound.error());
  withLibraryID(c, [&](Manager& m, uint64_t id) {
    if (auto cleared = m.OperatorService()->ClearLibraryMetaFailure(id, path); !cleared) {
      return handler_cc::handleServiceError(c, cleared.error());
    }
    logging::eventlog::Info(m.Logger(), "媒体库单条元数据失败记录清理完成",
                            {Field("媒体库ID", id), Field("路径", std::string_view(path))});
    http::Success(c);
  });
}

}  // namespace medialib::api

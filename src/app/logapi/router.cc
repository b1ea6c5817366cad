/*
 * Lets operators list the loggers and change the level of one while the service runs. Both
 * handlers work on the single LoggerManager instance, so they share its state with the rest of the
 * process. Neither handler checks the user itself: that rests on the OperatorOnly middleware which
 * SetupRouter puts on their group.
 */
#include "app/logapi/router.h"

#include "http/binding.h"
#include "http/middleware/operator.h"
#include "http/response.h"
#include "logging/eventlog.h"
#include "logging/logger_manager.h"
#include "logging/main_logger.h"

namespace app::logapi {
namespace {
namespace router_cc {

void GetLoggers(http::Context& c) {
  std::vector<logging::LoggerInfo> infos = logging::LoggerManager::GetInstance().GetAllLoggerInfos();
  // Without loggers the data is JSON null and not an empty array, so a client has to accept both.
  http::SuccessWithData(c, infos.empty() ? util::Json(nullptr) : util::Json(infos));
}

void SetLoggerLevel(http::Context& c) {
  std::string key, level;
  http::Binder binder = http::Binder::JSONBody(c);
  binder.Required("key", &key).Required("level", &level);
  // Returns before SetLevel, so a body without a key or level changes nothing.
  if (auto bound = binder.Status(); !bound) return http::ValidationErrorWithError(c, bound.error());
  // Whatever reason SetLevel gives for refusing, the answer is an internal error, not a validation
  // error.
  if (auto set = logging::LoggerManager::GetInstance().SetLevel(key, level); !set) {
    return http::InternalServerErrorWithError(c, set.error());
  }
  // Logged only once the change has succeeded, with the user who asked for it.
  logging::eventlog::Warn(logging::GetInstance(), "日志级别更新完成",
                          {logging::eventlog::Field("用户ID", std::string_view(http::GetUserID(c))),
                           logging::eventlog::Field("日志实例", std::string_view(key)),
                           logging::eventlog::Field("新级别", std::string_view(level))});
  http::SuccessWithDefault(c);
}

}  // namespace router_cc
}  // namespace

void SetupRouter(const http::RouterGroup& group, const std::vector<std::string>& operators) {
  // The loggers' prefixes name every user and library that logged.
  http::RouterGroup loggers = group.Group("/loggers", {http::middleware::OperatorOnly(operators)});
  loggers.GET("", router_cc::GetLoggers);
  loggers.POST("/level", router_cc::SetLoggerLevel);
}

}  // namespace app::logapi

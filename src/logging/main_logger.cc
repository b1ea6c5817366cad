/*
 * Creates the process-wide logger on first use. SetupMainLogger changes that same object, so
 * entries handed out earlier follow the new output and hooks.
 */
#include "logging/main_logger.h"

#include "logging/eventlog.h"

namespace logging {

std::shared_ptr<Logger> MainLogger() {
  static auto* logger = [] {
    auto made = std::make_shared<Logger>(LoggerOptions{});
    made->AddHook(std::make_shared<eventlog::MarkerHook>());
    return new std::shared_ptr<Logger>(std::move(made));
  }();
  return *logger;
}

Entry GetInstance() { return Entry(MainLogger()); }

void SetupMainLogger(bool debug) {
  auto logger = MainLogger();
  // Replaces the early MarkerHook instead of adding to it.
  logger->SetHooks({std::make_shared<eventlog::BlockHook>()});
  if (debug) logger->SetLevel(Level::kDebug);
  LoggerOptions options;
  options.to_stdout = true;
  options.report_caller = true;
  options.force_colors = debug;
  // Reconfigure does not apply this level; it keeps options() in step with the level in force.
  options.level = logger->level();
  logger->Reconfigure(options);
}

}  // namespace logging

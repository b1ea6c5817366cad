#include <malloc.h>

#include <thread>

#include "app/app.h"
#include "app/build_stamp.h"
#include "app/stop_signals.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace {

[[noreturn]] void Fatal(std::string_view title, const util::Error& error) {
  logging::eventlog::Log(logging::GetInstance(), logging::Level::kFatal, title, {"错误: " + error.message()});
  std::abort();  // not reached: a fatal event ends the process
}

}  // namespace

int main() {
  app::StopOnSignals();
  // Large blocks (answer bodies, long lists) are mapped on their own and
  // given back to the system when freed, whatever their size: a burst of
  // large TMDB answers read on many threads would otherwise stay resident
  // in the allocator's arenas for good.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  auto app = app::App::NewApp(app::BuildVersion(), app::BuildTime());
  if (!app) Fatal("影视应用启动失败", app.error());
  app::App& a = **app;
  if (auto ready = a.InitializeHealthCheck(); !ready) Fatal("健康检查初始化失败", ready.error());
  std::thread([&a] {
    if (auto initialized = a.InitializeAllServices(); !initialized) Fatal("影视服务初始化失败", initialized.error());
  }).detach();
  if (auto ran = a.Run(); !ran) Fatal("影视应用运行失败", ran.error());
  return 0;
}

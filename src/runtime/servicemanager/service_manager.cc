/*
 * Creates, hands out and destroys services held in a map by key text. GetService answers from that
 * map or joins an attempt, in which one caller runs Create and the others wait for its result.
 * Factories, live services and attempts have separate locks, and none of these is held while a
 * factory, OnCreate or OnDestroy runs. Destruction is serialized by a further lock that does stay
 * held during OnDestroy.
 */
#include "runtime/servicemanager/service_manager.h"

#include <exception>

#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "runtime/servicemanager/timeout_notifier.h"

namespace runtime::servicemanager {
namespace {
namespace service_manager_cc {

// Rethrows the exception being handled to learn its type, so it must be called from inside a catch
// block; elsewhere the bare throw ends the process.
std::string ExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

util::Status Destroy(Service& service) {
  try {
    return service.OnDestroy();
  } catch (...) {
    return util::Fail(ExceptionText());
  }
}

}  // namespace service_manager_cc
}  // namespace

void to_json(util::Json& j, const ServiceStats& s) {
  j = util::Json::object();
  j["total_services"] = s.TotalServices;
  j["global_services"] = s.GlobalServices;
  j["user_services"] = s.UserServices;
  j["device_services"] = s.DeviceServices;
  j["max_services"] = s.MaxServices;
}

ServiceManager::ServiceManager(std::chrono::steady_clock::duration warn_after) : warn_after_(warn_after) {}

void ServiceManager::RegisterFactory(const std::string& name, ServiceFactory factory) {
  std::unique_lock lock(factories_mu_);
  factories_[name] = std::move(factory);
}

util::Result<ServiceFactory> ServiceManager::getFactory(const std::string& name) const {
  std::shared_lock lock(factories_mu_);
  auto it = factories_.find(name);
  if (it == factories_.end()) return util::Fail(kErrServiceNotFound);
  // Returns a copy, so the factory runs without the lock, and replacing it does not disturb a
  // creation that already has its copy.
  return it->second;
}

std::shared_ptr<Service> ServiceManager::GetExistingService(const std::string& key) const {
  std::shared_lock lock(services_mu_);
  auto it = services_.find(key);
  return it == services_.end() ? nullptr : it->second;
}

util::Result<std::shared_ptr<Service>> ServiceManager::GetService(const ServiceKey& key) {
  const std::string key_string = key.String();
  if (auto service = GetExistingService(key_string)) return service;
  // Looked up before an attempt is opened, so an unknown name leaves no entry in attempts_.
  auto factory = getFactory(key.Name);
  if (!factory) return util::Fail(factory.error());

  std::shared_ptr<Attempt> attempt;
  bool runner = false;
  {
    std::lock_guard lock(attempts_mu_);
    // Looks again under attempts_mu_. A runner stores its service and erases its attempt under
    // this same lock, so a caller here finds one or the other. Without this second look, a caller
    // that missed the service just before it was stored would start a second creation.
    if (auto service = GetExistingService(key_string)) return service;
    std::shared_ptr<Attempt>& slot = attempts_[key_string];
    if (!slot) {
      slot = std::make_shared<Attempt>();
      runner = true;
    }
    // A shared copy keeps the attempt alive for its waiters after the runner erases the map entry.
    attempt = slot;
  }

  // Covers the runner and the waiters alike, and lasts until this call returns.
  TimeoutNotifier watchdog(key_string + " 服务创建时间过长", warn_after_);
  if (!runner) {
    std::unique_lock lock(attempt->mu);
    // The predicate also handles a result that was set before this caller began to wait.
    attempt->done_cv.wait(lock, [&] { return attempt->result.has_value(); });
    return *attempt->result;
  }

  util::Result<std::shared_ptr<Service>> result = Create(key, *factory);
  {
    std::lock_guard lock(attempts_mu_);
    // A failure stores nothing; with the attempt erased, the next call begins a new one.
    if (result) {
      std::unique_lock services_lock(services_mu_);
      services_[key_string] = *result;
    }
    attempts_.erase(key_string);
  }
  {
    std::lock_guard lock(attempt->mu);
    // Set under the mutex, so a waiter cannot miss the notification between testing the predicate
    // and going to sleep.
    attempt->result = result;
  }
  attempt->done_cv.notify_all();
  return result;
}

util::Result<std::shared_ptr<Service>> ServiceManager::Create(const ServiceKey& key, const ServiceFactory& factory) {
  int32_t limit = max_services_.load();
  // Zero or a negative value means no limit. With a limit of 2 and two stored services, a third
  // key is refused before its factory runs.
  if (limit > 0) {
    std::shared_lock lock(services_mu_);
    if (static_cast<int64_t>(services_.size()) >= limit) return util::Fail(kErrMaxServices);
  }
  std::shared_ptr<Service> service;
  try {
    auto made = factory(BaseServiceConfig{key, this});
    if (!made) return util::FailWrap("failed to create service", made.error());
    // Exceptions become errors here and around OnCreate, because GetService must go on to erase
    // the attempt and wake the waiters; otherwise they would wait forever.
    service = std::move(*made);
  } catch (...) {
    return util::FailWrap("failed to create service", util::Error(service_manager_cc::ExceptionText()));
  }
  // A null service counts as a failure, since lookups use null to mean that the key is absent.
  if (!service) return util::FailWrap("failed to create service", util::Error("factory returned no service"));
  try {
    if (auto created = service->OnCreate(); !created) {
      return util::FailWrap("failed to initialize service", created.error());
    }
  } catch (...) {
    return util::FailWrap("failed to initialize service", util::Error(service_manager_cc::ExceptionText()));
  }
  return service;
}

util::Status ServiceManager::DestroyService(const ServiceKey& key) {
  const std::string key_string = key.String();
  // Held through OnDestroy. A second caller for the same key waits, then gets "service not found"
  // if the first succeeded.
  std::lock_guard lock(destroy_mu_);
  std::shared_ptr<Service> service = GetExistingService(key_string);
  if (!service) return util::Fail(kErrServiceNotFound);
  const auto start = std::chrono::steady_clock::now();
  const std::string key_line = logging::eventlog::Field("服务标识", std::string_view(key_string));
  logging::eventlog::Info(logging::GetInstance(), "服务销毁开始", {key_line});
  // Returns before Forget, so a service whose OnDestroy failed or threw remains in the map and can
  // be destroyed by a later call.
  if (auto destroyed = service_manager_cc::Destroy(*service); !destroyed) {
    return util::FailWrap("failed to destroy service", destroyed.error());
  }
  Forget(key_string, service);
  logging::eventlog::Info(logging::GetInstance(), "服务销毁完成", {key_line, logging::eventlog::DurationField(start)});
  return util::Ok();
}

util::Status ServiceManager::Close() {
  std::lock_guard lock(destroy_mu_);
  std::map<std::string, std::shared_ptr<Service>> live;
  {
    std::shared_lock services_lock(services_mu_);
    // Works on a copy, so OnDestroy runs without services_mu_ and may still look up services; the
    // copied pointers keep each instance alive meanwhile.
    live = services_;
  }
  util::Status last = util::Ok();
  for (const auto& [key, service] : live) {
    // A later success does not clear an earlier failure: fail, succeed, fail returns the third
    // result.
    if (auto destroyed = service_manager_cc::Destroy(*service); !destroyed) last = std::move(destroyed);
    Forget(key, service);
  }
  return last;
}

void ServiceManager::Forget(const std::string& key, const std::shared_ptr<Service>& service) {
  std::unique_lock lock(services_mu_);
  // Compares instances, not just keys, so a newer service stored under the same key is kept.
  if (auto it = services_.find(key); it != services_.end() && it->second == service) services_.erase(it);
}

ServiceStats ServiceManager::GetStats() const {
  ServiceStats stats;
  stats.MaxServices = max_services_.load();
  std::shared_lock lock(services_mu_);
  for (const auto& [key, service] : services_) {
    // Counted before the switch, so a service reporting a scope outside the enumerators is still
    // in the total.
    ++stats.TotalServices;
    switch (service->GetScope()) {
      case ServiceScope::kGlobal:
        ++stats.GlobalServices;
        break;
      case ServiceScope::kUser:
        ++stats.UserServices;
        break;
      case ServiceScope::kUserDevice:
        ++stats.DeviceServices;
        break;
    }
  }
  return stats;
}

std::optional<std::vector<std::string>> ServiceManager::GetAllServiceKeys() const {
  std::shared_lock lock(services_mu_);
  if (services_.empty()) return std::nullopt;
  std::vector<std::string> keys;
  // The map is ordered, so keys come out in ascending order.
  for (const auto& [key, service] : services_) keys.push_back(key);
  return keys;
}

}  // namespace runtime::servicemanager

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "runtime/servicemanager/service.h"
#include "runtime/servicemanager/service_key.h"
#include "util/error.h"
#include "util/json.h"

namespace runtime::servicemanager {

inline constexpr util::ErrorId kErrServiceNotFound{"service not found"};
inline constexpr util::ErrorId kErrMaxServices{"maximum number of services reached"};

using ServiceFactory = std::function<util::Result<std::shared_ptr<Service>>(const BaseServiceConfig&)>;

struct ServiceStats {
  int64_t TotalServices = 0;
  int64_t GlobalServices = 0;
  int64_t UserServices = 0;
  int64_t DeviceServices = 0;
  int64_t MaxServices = 0;
};
void to_json(util::Json& j, const ServiceStats& s);

// Keeps one service per key, made on first use by the factory registered
// under the key's name. Creation is single-flight per key: the first caller
// runs the factory and OnCreate, later callers of that key wait for it
// (without a limit), and the service is handed out only once OnCreate has
// succeeded. A failed creation (an exception included) is the error of every
// caller that waited on it and leaves the key absent, so the next call tries
// again. Keys never share a lock during creation, so one service's factory
// may ask for another key. A caller that waits longer than `warn_after`
// prints one warning line.
// Destroying a service ends it through its OnDestroy (which must not destroy
// services itself) and makes its key absent again.
class ServiceManager {
 public:
  explicit ServiceManager(std::chrono::steady_clock::duration warn_after = std::chrono::seconds(30));

  // Replaces an earlier factory of the name.
  void RegisterFactory(const std::string& name, ServiceFactory factory);
  util::Result<std::shared_ptr<Service>> GetService(const ServiceKey& key);
  std::shared_ptr<Service> GetExistingService(const std::string& key) const;
  ServiceStats GetStats() const;
  // The keys of the live services; empty (JSON null) when there is none.
  std::optional<std::vector<std::string>> GetAllServiceKeys() const;
  // 0 means no limit.
  void SetMaxServices(int32_t n) { max_services_.store(n); }

  // Ends the live service of the key through OnDestroy and forgets it, so the
  // next GetService creates it anew. "service not found" when the key has no
  // live service, also while its creation is still under way; when OnDestroy
  // fails, "failed to destroy service: <cause>" and the service stays.
  util::Status DestroyService(const ServiceKey& key);
  // Ends every live service through OnDestroy and forgets it whatever
  // OnDestroy answered; the last OnDestroy failure, as it is. A creation under
  // way is not waited for: its service is stored when it ends.
  util::Status Close();

 private:
  struct Attempt {
    std::mutex mu;
    std::condition_variable done_cv;
    std::optional<util::Result<std::shared_ptr<Service>>> result;
  };

  util::Result<ServiceFactory> getFactory(const std::string& name) const;
  util::Result<std::shared_ptr<Service>> Create(const ServiceKey& key, const ServiceFactory& factory);
  // Forgets `service` under `key` unless another instance took its place.
  void Forget(const std::string& key, const std::shared_ptr<Service>& service);

  const std::chrono::steady_clock::duration warn_after_;
  std::atomic<int32_t> max_services_{0};
  mutable std::shared_mutex factories_mu_;
  std::map<std::string, ServiceFactory> factories_;
  mutable std::shared_mutex services_mu_;
  std::map<std::string, std::shared_ptr<Service>> services_;
  // Lock order: attempts_mu_ before services_mu_.
  std::mutex attempts_mu_;
  std::map<std::string, std::shared_ptr<Attempt>> attempts_;
  // One destruction at a time, so a service's OnDestroy runs once.
  std::mutex destroy_mu_;
};

}  // namespace runtime::servicemanager

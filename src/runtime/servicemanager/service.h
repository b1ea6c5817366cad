#pragma once

#include <memory>
#include <string>

#include "runtime/servicemanager/service_key.h"
#include "util/error.h"

namespace runtime::servicemanager {

class ServiceManager;

// "global", "user", "user_device"; "unknown" for any other value.
std::string ScopeName(ServiceScope scope);

// A per-user service kept by the ServiceManager until the process ends.
// OnCreate runs once, after the factory made it and before anyone else gets it.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string GetName() const = 0;
  virtual ServiceScope GetScope() const = 0;
  virtual util::Status OnCreate() = 0;
  virtual util::Status OnDestroy() = 0;
};

// What a factory is given: the key to build for and the manager that builds
// it (through which a service may ask for other keys, never its own).
struct BaseServiceConfig {
  ServiceKey Key;
  class ServiceManager* ServiceManager = nullptr;
};

// The common part of concrete services: name and scope from the key, and
// OnCreate and OnDestroy that do nothing.
class BaseService : public Service {
 public:
  explicit BaseService(const BaseServiceConfig& config) : key_(config.Key), sm_(config.ServiceManager) {}

  std::string GetName() const override { return key_.Name; }
  ServiceScope GetScope() const override { return key_.Scope; }
  util::Status OnCreate() override { return util::Ok(); }
  util::Status OnDestroy() override { return util::Ok(); }
  ServiceKey GetKey() const { return key_; }
  class ServiceManager* GetServiceManager() const {
    return sm_;
  }

 private:
  ServiceKey key_;
  class ServiceManager* sm_;
};

}  // namespace runtime::servicemanager

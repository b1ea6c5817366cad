#pragma once

#include <string>

namespace testsupport {

// A folder bound over another for the life of the guard, as a share is
// mounted on a folder of the home; unmounted on destruction.
class BindMount {
 public:
  BindMount() = default;
  ~BindMount() { Unmount(); }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  // The error of mount(2); 0 when mounted.
  int Mount(const std::string& source, const std::string& target);
  void Unmount();

 private:
  std::string target_;
};

}  // namespace testsupport

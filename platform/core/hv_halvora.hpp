#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hv {

/// A venue solution of the core SDK; its module names switch features on ("2dmodels", ...).
struct HVSolution {
    std::optional<std::vector<std::string>> modules;
};

/// The core SDK's shared state. Thread-safe: the solution may be read and replaced from any
/// thread.
class HVHalvora {
  public:
    static HVHalvora& shared();

    /// The current solution, or none before one is loaded.
    std::shared_ptr<const HVSolution> solution() const;
    void setSolution(std::shared_ptr<const HVSolution> solution);

  private:
    HVHalvora() = default;
    mutable std::mutex mutex_;
    std::shared_ptr<const HVSolution> solution_;
};

}  // namespace hv

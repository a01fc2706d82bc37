#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace hv {

/// A venue solution of the core SDK; its module names switch features on ("2dmodels", ...).
struct HVSolution {
    std::optional<std::vector<std::string>> modules;
};

/// A place of the venue that view models are drawn for; its id is the view models' id.
struct HVLocation {
    std::string id;
    std::string name;
};

/// The core SDK's shared state. Thread-safe: the solution may be read and replaced from any
/// thread.
class HVHalvora {
  public:
    static HVHalvora& shared();

    /// The current solution, or none before one is loaded.
    std::shared_ptr<const HVSolution> solution() const;
    void setSolution(std::shared_ptr<const HVSolution> solution);

    /// The venue's location with the id `locationId`, or none.
    std::shared_ptr<const HVLocation> locationWithLocationId(const std::string& locationId) const;
    /// Replaces the venue's locations (a later one wins over an earlier one of the same id).
    void setLocations(std::vector<HVLocation> locations);

  private:
    HVHalvora() = default;
    mutable std::mutex mutex_;
    std::shared_ptr<const HVSolution> solution_;
    std::unordered_map<std::string, std::shared_ptr<const HVLocation>> locations_;
};

}  // namespace hv

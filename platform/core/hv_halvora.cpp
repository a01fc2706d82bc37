/*
 * Holds the process-wide solution and location table behind one mutex; readers get shared pointers
 * they may keep after the lock is released.
 */
#include "platform/core/hv_halvora.hpp"

namespace hv {

HVHalvora& HVHalvora::shared() {
    static HVHalvora instance;
    return instance;
}

std::shared_ptr<const HVSolution> HVHalvora::solution() const {
    std::lock_guard lock(mutex_);
    return solution_;
}

void HVHalvora::setSolution(std::shared_ptr<const HVSolution> solution) {
    std::lock_guard lock(mutex_);
    solution_ = std::move(solution);
}

std::shared_ptr<const HVLocation> HVHalvora::locationWithLocationId(const std::string& locationId) const {
    std::lock_guard lock(mutex_);
    const auto found = locations_.find(locationId);
    return found == locations_.end() ? nullptr : found->second;
}

void HVHalvora::setLocations(std::vector<HVLocation> locations) {
    std::unordered_map<std::string, std::shared_ptr<const HVLocation>> table;
    for (auto& location : locations) {
        // The id is copied first because the right-hand side, which moves from location, is
        // evaluated before the subscript.
        auto id = location.id;
        table[std::move(id)] = std::make_shared<const HVLocation>(std::move(location));
    }
    // Building the table before locking keeps readers waiting only for the swap.
    std::lock_guard lock(mutex_);
    locations_.swap(table);
}

}  // namespace hv

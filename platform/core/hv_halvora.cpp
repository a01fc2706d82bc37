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

}  // namespace hv

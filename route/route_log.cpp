/*
 * Gives the route area one log channel, built on first call.
 */
#include "route/route_log.hpp"

namespace hvgm {

const hv::HVLogChannel& routeLog() {
    static const hv::HVLogChannel channel("route");
    return channel;
}

}  // namespace hvgm

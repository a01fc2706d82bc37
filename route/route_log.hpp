#pragma once

#include "platform/core/hv_log.hpp"

namespace hvgm {

/// The route area's channel of the core SDK's log, named "route": what goes wrong where no
/// caller could be told, such as an animator's callback that throws on the frame thread.
const hv::HVLogChannel& routeLog();

}  // namespace hvgm

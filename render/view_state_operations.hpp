#pragma once

#include "render/view_state.hpp"

namespace hvgm {

/// The map operation recorded under `operation`. Each one reads the view state's fields when it
/// runs and may run again and again: the costly ones compare the map object's current value
/// with the field before they set it.
MapOperation operationFor(StateOperation operation);

}  // namespace hvgm

#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace gms {
class Overlay;
}

namespace hvgm {

class ViewState;

/// The id of the view state that `object` (a marker or any other overlay) was drawn for, from
/// its user data; the empty text when its user data is anything else (a route marker carries
/// its tag, a floor-plan polygon nothing) or the view state is gone. Main thread.
std::string locationId(const gms::Overlay& object);

/// The view state in `object`'s user data; none when it holds none or the view state is gone.
/// Main thread.
std::shared_ptr<ViewState> viewStateOf(const gms::Overlay& object);

/// Whether `tag`, a route marker's user data, names a route marker: "start_marker",
/// "end_marker", or any text beginning with "stop" (compared exactly, letter case included).
bool isRouteMarkerTag(std::string_view tag);

}  // namespace hvgm

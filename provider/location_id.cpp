/*
 * Finds the view state an overlay was drawn for through the weak reference in its user data;
 * locationId reads that state's id by way of viewStateOf.
 */
#include "provider/location_id.hpp"

#include <variant>

#include "platform/mapsdk/overlay.hpp"
#include "render/view_state.hpp"

namespace hvgm {

std::shared_ptr<ViewState> viewStateOf(const gms::Overlay& object) {
    const auto* owner = std::get_if<std::weak_ptr<gms::UserObject>>(&object.userData());
    // A user object that is still alive but is not a ViewState also gives none, since the cast
    // fails.
    return owner ? std::dynamic_pointer_cast<ViewState>(owner->lock()) : nullptr;
}

std::string locationId(const gms::Overlay& object) {
    const auto state = viewStateOf(object);
    return state ? state->id : std::string();
}

bool isRouteMarkerTag(std::string_view tag) {
    return tag == "start_marker" || tag == "end_marker" || tag.starts_with("stop");
}

}  // namespace hvgm

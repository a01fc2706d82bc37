#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace gms {

class MapView;

/// Base of anything a library hangs on an overlay as user data and wants back on a tap.
class UserObject {
  public:
    virtual ~UserObject() = default;
};

/// An overlay's user data, held without owning it: nothing, an object (weakly), or a text tag.
using UserData = std::variant<std::monostate, std::weak_ptr<UserObject>, std::string>;

/// The attributes whose setters are counted, so that tests and benchmarks can see what an
/// operation actually changed.
enum class Attribute : std::uint8_t {
    map,
    zIndex,
    userData,
    tappable,
    title,
    position,
    icon,
    groundAnchor,
    infoWindowAnchor,
    path,
    fillColor,
    strokeColor,
    strokeWidth,
    radius,
    bounds,
    bearing,
    opacity,
    flat,
    geodesic,
    // of the map view
    camera,
    zoomLimits,
    viewport,
    padding,
    buildings,
    indoor,
    accessibility,
    selectedMarker,
    delegate,
    style,
    count_,
};

/// Counts of setter calls by attribute.
class SetterCounts {
  public:
    void note(Attribute a);
    std::uint64_t operator[](Attribute a) const { return counts_[static_cast<std::size_t>(a)]; }
    std::uint64_t total() const;

  private:
    std::array<std::uint64_t, static_cast<std::size_t>(Attribute::count_)> counts_{};
};

/// Setter calls on every overlay and map view of the process; any thread may read it.
std::uint64_t totalMutations();

/// Base of markers, shapes and ground overlays. Created and changed on the main thread only:
/// every setter checks and reports a violation (platform::requireMainThread). An overlay on a
/// map is kept alive by that map view until it is taken off; it refers to the map weakly.
class Overlay : public std::enable_shared_from_this<Overlay> {
  public:
    virtual ~Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    /// The map view the overlay is on; none when off the map.
    std::shared_ptr<MapView> map() const { return map_.lock(); }
    /// Puts the overlay on `map`, or takes it off with null.
    void setMap(const std::shared_ptr<MapView>& map);

    std::int32_t zIndex() const { return zIndex_; }
    void setZIndex(std::int32_t z);

    const UserData& userData() const { return userData_; }
    void setUserData(UserData data);

    bool tappable() const { return tappable_; }
    void setTappable(bool tappable);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    const SetterCounts& setterCounts() const { return counts_; }

    /// A short name of the overlay's kind ("marker", "polygon", ...).
    virtual const char* kind() const = 0;

  protected:
    explicit Overlay(bool tappable) : tappable_(tappable) {}
    /// Checks the thread and counts a setter call.
    void willSet(Attribute a, const char* what);
    /// Called on the main thread once the overlay has gone on a map, moved to another or come
    /// off (map() tells which).
    virtual void mapChanged() {}
    /// The body of a counted setter: checks the thread, counts the call as `a`, then stores.
    template <class T, class V>
    void setCounted(T& field, V&& value, Attribute a, const char* what) {
        willSet(a, what);
        field = std::forward<V>(value);
    }

  private:
    friend class MapView;
    std::weak_ptr<MapView> map_;
    // Where the map view it is on keeps it; the map view's to read and write.
    std::size_t mapSlot_ = 0;
    std::int32_t zIndex_ = 0;
    UserData userData_;
    bool tappable_;
    std::string title_;
    SetterCounts counts_;
};

}  // namespace gms

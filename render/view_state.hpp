#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.hpp"
#include "platform/base/coordinate.hpp"
#include "platform/base/geometry.hpp"
#include "platform/core/hv_thread_safe_dictionary.hpp"
#include "platform/core/hv_view_model.hpp"
#include "platform/dispatch/dispatcher.hpp"
#include "platform/graphics/image.hpp"
#include "platform/mapsdk/overlay.hpp"
#include "platform/mapsdk/path.hpp"
#include "platform/mapsdk/projection.hpp"
#include "render/icon_label_bundle.hpp"
#include "render/view_state_enums.hpp"

namespace gms {
class GroundOverlay;
class MapView;
class Marker;
class Polygon;
}  // namespace gms

namespace testing_support {
class ViewStateAccess;
}  // namespace testing_support

namespace hvgm {

class IconLabelBundle;
struct Model2DBundle;
class ViewState;

/// What a view state last read of its model's marker and info window, and the marker image and
/// anchor its marker state picked. Written only by update(model) and setMarkerState(); the map
/// operations and the collision engine read it.
struct MarkerFields {
    std::optional<platform::Point> InfoWindowAnchorPoint;
    bool shouldShowInfoWindow = false;
    double poiArea = 0.0;
    std::shared_ptr<const IconLabelBundle> imageBundle;
    bool forceRender = false;
    std::optional<std::string> infoWindowText;
    platform::Point markerAnchor{0.5, 0.5};
    std::optional<platform::Coordinate> markerPosition;
    platform::ImagePtr markerIcon;
    bool markerClickable = false;
    platform::Size iconSize;
    platform::Size labelSize;
};

/// What a view state last read of one of its model's polygon features: the area polygon or the
/// floor-plan extrusion. Written only by update(model); the map operations read it.
struct PolygonFields {
    PolygonState state = PolygonState::UNDEFINED;
    std::optional<platform::Color> fillColor;
    std::optional<platform::Color> strokeColor;
    std::optional<double> strokeWidth;
    std::optional<std::vector<gms::MutablePath>> geometries;
    // Area polygons only: floor plans are never tappable.
    bool clickable = false;
};

/// What a view state last read of its model's 2D model. Written only by update(model); the map
/// operations read it. Its state and bearing have recording setters of their own.
struct Model2DFields {
    std::shared_ptr<const Model2DBundle> model2dBundle;
    std::optional<platform::Coordinate> model2DPosition;
    platform::ImagePtr model2DImage;
    bool model2DClickable = false;
    double model2DWidthMeters = 0.0;
    double model2DHeightMeters = 0.0;
};

/// Seconds on a steady clock. View states stamp their updates with it and the renderer measures
/// its removal grace time against it; tests inject their own.
using Clock = std::function<double()>;
Clock steadyClock();

/// A recorded map change: it reads the view state's fields when it runs, on the main thread.
/// A plain function, so a view state and its recorded operations do not keep each other alive.
using MapOperation = void (*)(ViewState&, gms::MapView&);

/// The drawing state of one view model: the map objects drawn for it (one marker, the area
/// polygons, the floor-plan polygons, one ground overlay), the values last read from the model,
/// and the map operations recorded since construction or the last remove().
///
/// Threads: construction, render(), remove() and screenRect() run on the main thread and
/// check it. update(model) runs on any thread and only stores fields and records operations;
/// the renderer never runs it while the same view state renders (see Renderer). The fields are
/// plain: whoever writes them off the main thread must not overlap with the main thread's reads.
///
/// Ownership: whoever keeps the view state owns it; it owns its map objects, which carry it as
/// user data without keeping it alive. Dropping a view state changes nothing on the map; only
/// remove() takes its objects off.
class ViewState : public gms::UserObject, public std::enable_shared_from_this<ViewState> {
  public:
    /// A view state for `model` (only its id is read) on `map`; nothing recorded, nothing on the
    /// map. Main thread.
    static std::shared_ptr<ViewState> create(const hv::HVViewModel& model, const std::shared_ptr<gms::MapView>& map,
                                             bool is2dModelsEnabled, bool isFloorPlanEnabled,
                                             Clock clock = steadyClock());
    ~ViewState() override;

    /// Reads the model into the fields and records the map operations it needs; any thread.
    /// It touches no map object, apart from info-window anchors it sends to the main queue.
    /// The marker's image bundle is kept while everything it is drawn from is unchanged (see
    /// MarkerImageInputs), so the marker keeps the same image objects. Images are drawn at
    /// `screenScale` (pixels per point); the one-argument form reads the main screen's scale when
    /// called, and so belongs on the main thread: work sent to the pool takes the scale with it.
    void update(const hv::HVViewModel& model);
    void update(const hv::HVViewModel& model, double screenScale);

    // The reading steps of update(model); any thread, no side effects.
    static MarkerState readMarkerState(const hv::HVViewModel& model);
    static std::shared_ptr<const IconLabelBundle> readImageBundle(const hv::HVViewModel& model, double screenScale);
    static std::optional<platform::Coordinate> readPosition(const hv::HVViewModel& model,
                                                            const std::optional<hv::HVViewModelFeature>& feature);
    /// The feature's rings as paths, in order (holes are paths of their own); empty unless the
    /// geometry is a Polygon or MultiPolygon. A ring with a coordinate that is not finite or lies
    /// outside latitude ±90° or longitude ±180° is left out (the map could not place it, and
    /// its encoded text would be meaningless); `skipped`, when given, counts such rings.
    static std::vector<gms::MutablePath> readGeometries(const std::optional<hv::HVViewModelFeature>& feature,
                                                        std::size_t* skipped = nullptr);
    static PolygonState readPolygonState(const hv::HVViewModel& model);
    static PolygonState readFloorPlanState(const hv::HVViewModel& model);
    static Model2DState readModel2DState(const hv::HVViewModel& model);
    static Model2DBundle readModel2DBundle(const hv::HVViewModel& model);

    /// Applies every recorded operation to the map view, in the order of StateOperation;
    /// nothing when the map view is gone.
    /// Main thread.
    void render();

    /// Takes every map object of the view state off the map and forgets the recorded
    /// operations. Main thread.
    void remove();

    /// The marker's rectangle in screen points, or none when it shows nothing (or the map view
    /// is gone). Main thread.
    std::optional<platform::Rect> screenRect() const;
    /// The same under a given projection rather than the map view's current one. Main thread.
    std::optional<platform::Rect> screenRect(const gms::Projection& projection) const;
    /// The same with the marker's position already projected to `point` (screen points): for
    /// callers that follow one marker through several states under one camera and so project
    /// its position once. Still none without a position. Main thread.
    std::optional<platform::Rect> screenRectAt(platform::Point point) const;

    /// Records `operation`, replacing a pending one of the same kind.
    void record(StateOperation operation);
    /// Whether an operation of that kind is recorded.
    bool hasRecorded(StateOperation operation) const { return deltaOperations.contains(operation); }

    // Fields with recording setters.
    MarkerState markerState() const { return markerState_; }
    /// Every assignment, changed or not, picks the marker's image for the state and records
    /// MARKER_ICON (visible states) and MARKER_VISIBLITY. A visible state also gets the anchor
    /// of its image (icon alone: as an icon-only marker; label alone: the centre; both: the
    /// combined anchor) and records MARKER_ANCHOR, so a demoted marker is not drawn sideways.
    void setMarkerState(MarkerState state);
    Model2DState model2DState() const { return model2DState_; }
    /// Records MODEL2D_VISIBILITY when the state changes.
    void setModel2DState(Model2DState state);
    std::optional<double> model2DBearing() const { return model2DBearing_; }
    /// Records MODEL2D_BEARING when presence or value changes (NaN always counts as a change).
    void setModel2DBearing(std::optional<double> bearing);

    // What update(model) last read, group by group. Only its reading steps and the setters above
    // write them; the map operations and the collision engine read them.
    const MarkerFields& markerFields() const { return marker_; }
    const PolygonFields& polygonFields() const { return polygon_; }
    const PolygonFields& floorPlanFields() const { return floorPlan_; }
    const Model2DFields& model2DFields() const { return model2D_; }
    /// When the view state was created or last updated, by its clock.
    double lastTimeTag() const { return lastTimeTag_; }

    const std::weak_ptr<gms::MapView> map;
    const std::string id;
    hv::HVThreadSafeDictionary<StateOperation, MapOperation> deltaOperations{"Halvora.GoogleViewStateOperationsQueue"};
    const std::shared_ptr<gms::Marker> marker;
    std::vector<std::shared_ptr<gms::Polygon>> polygons;
    std::vector<std::shared_ptr<gms::Polygon>> floorPlanPolygons;
    const std::shared_ptr<gms::GroundOverlay> overlay2D;
    const bool is2dModelsEnabled;
    const bool isFloorPlanEnabled;

    // The encoded-path texts of `polygons` and `floorPlanPolygons`, index for index: a polygon's
    // path never changes once made, so its identity is computed once.
    std::vector<std::string> polygonPathTexts;
    std::vector<std::string> floorPlanPathTexts;

  private:
    // Tests build states no model reads to (hand-made images, say) through it.
    friend class testing_support::ViewStateAccess;

    ViewState(const hv::HVViewModel& model, const std::shared_ptr<gms::MapView>& map, bool is2dModelsEnabled,
              bool isFloorPlanEnabled, Clock clock);

    void readMarker(const hv::HVViewModel& model, double screenScale);
    void readPolygon(const hv::HVViewModel& model);
    void readFloorPlan(const hv::HVViewModel& model);
    void readModel2D(const hv::HVViewModel& model);
    static platform::Point iconPlacementAnchor(const hv::HVViewModelFeature& marker);
    platform::Point iconLabelPlacementAnchor(const hv::HVViewModelFeature& marker, double iconCentre, double iconLeft,
                                             double iconRight) const;
    void applyShownAnchor();
    void sendInfoWindowAnchor(platform::Point anchor);
    void logUndrawableRings(std::string_view what, std::size_t count);

    Clock clock_;
    // The map view's dispatcher, never owned: the main queue takes the info-window anchors
    // update() sends.
    platform::DispatcherLink dispatcher_;
    double lastTimeTag_;
    MarkerState markerState_ = MarkerState::UNDEFINED;
    MarkerFields marker_;
    PolygonFields polygon_;
    PolygonFields floorPlan_;
    Model2DFields model2D_;
    // What `imageBundle` was drawn from; none until the first bundle.
    std::optional<MarkerImageInputs> imageInputs_;
    // The anchors of the icon alone and of the combined image, from the last update with a
    // combined image; the label alone is always anchored at its centre.
    platform::Point iconOnlyAnchor_{0.5, 0.5};
    platform::Point iconLabelAnchor_{0.5, 0.5};
    Model2DState model2DState_ = Model2DState::UNDEFINED;
    std::optional<double> model2DBearing_;
    // Set once a left-out ring has been logged, so that a model pushed again and again does not
    // fill the log.
    std::atomic<bool> loggedUndrawableRing_{false};
};

}  // namespace hvgm

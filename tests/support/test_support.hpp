#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/mapsdk/map_view.hpp"

namespace testing_support {

/// Thrown instead of aborting when main-thread-only code runs elsewhere, so a test fails.
struct ThreadViolation : std::logic_error {
    using std::logic_error::logic_error;
};

/// The application's threads and a headless map view, made on the test's thread (which
/// becomes the main thread). Thread violations throw ThreadViolation, or fail the test when
/// they happen on a background thread where nobody would catch them.
class MapFixture {
  public:
    explicit MapFixture(unsigned backgroundThreads = 4);
    ~MapFixture();

    platform::MainQueue& main() { return dispatcher->main(); }
    /// Pumps the main queue until `done()` holds; false on a timeout.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    std::shared_ptr<platform::Dispatcher> dispatcher;
    std::shared_ptr<gms::MapView> mapView;

  private:
    platform::ThreadViolationHandler previous_;
};

}  // namespace testing_support

/*
 * Sets up and tears down MapFixture: the constructor installs a thread-violation handler that both
 * records a test failure and throws, then builds the dispatcher and a map view on it; the
 * destructor undoes this in reverse and restores the previous handler.
 */
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/dispatch/main_queue.hpp"

namespace testing_support {

MapFixture::MapFixture(unsigned backgroundThreads) {
    previous_ = platform::setThreadViolationHandler([](const char* what) {
        ADD_FAILURE() << "main-thread violation: " << what;
        throw ThreadViolation(std::string(what) + " called off the main thread");
    });
    dispatcher = std::make_shared<platform::Dispatcher>(backgroundThreads);
    mapView = gms::MapView::create(dispatcher);
}

MapFixture::~MapFixture() {
    // Shut down before releasing the view and dispatcher, so their threads stop before either
    // goes.
    dispatcher->shutdown();
    mapView.reset();
    dispatcher.reset();
    platform::setThreadViolationHandler(std::move(previous_));
}

bool MapFixture::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return main().pumpUntil(done, timeout);
}

}  // namespace testing_support

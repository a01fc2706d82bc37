#include "platform/dispatch/dispatcher.hpp"

namespace platform {

Dispatcher::Dispatcher(unsigned backgroundThreads)
    : main_(std::make_unique<MainQueue>()), background_(std::make_unique<BackgroundPool>(backgroundThreads)) {}

Dispatcher::~Dispatcher() {
    shutdown();
    main_.reset();
    background_.reset();
}

void Dispatcher::shutdown() {
    // Workers first: once they are joined nothing posts to the main queue any more. Work left
    // on the main queue may refer to the pool's executor, so the pool's own queue goes last;
    // work on the pool never refers to the main queue (see async.hpp).
    background_->stop();
    main_->close();
    background_->discardPending();
}

}  // namespace platform

#pragma once

#include <memory>
#include <utility>

#include "platform/dispatch/dispatcher.hpp"
#include "platform/dispatch/main_queue.hpp"

namespace platform {

/// Queues `apply(owner)` for the main thread, for work computed elsewhere whose result only
/// matters while its owner lives. The queued work holds the owner weakly: it neither keeps the
/// owner alive nor reaches one that is gone by its turn, when it is dropped unrun. Any thread.
template <class Owner, class F>
void applyOnMain(MainQueue& main, std::weak_ptr<Owner> owner, F apply) {
    main.post([owner = std::move(owner), apply = std::move(apply)]() mutable {
        if (const auto live = owner.lock()) apply(*live);
    });
}

/// The same through a link, for owners that must not keep the dispatcher alive: nothing is
/// queued once the dispatcher is gone.
template <class Owner, class F>
void applyOnMain(const DispatcherLink& link, std::weak_ptr<Owner> owner, F apply) {
    link.use([&](Dispatcher& dispatcher) { applyOnMain(dispatcher.main(), std::move(owner), std::move(apply)); });
}

}  // namespace platform

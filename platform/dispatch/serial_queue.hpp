#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/dispatcher.hpp"

namespace platform {

/// A serial queue with a label: work posted to it runs on the dispatcher's background pool one
/// item at a time, in posting order.
///
/// It reaches the dispatcher through a link and never keeps it alive, so it may outlive it:
/// work posted once the dispatcher is gone or shut down, and work still queued then, is
/// destroyed unrun (on the thread that posts or shuts down, or on the pool's thread that ran
/// the last item), which lets whoever waits for it learn that it never will run; a shutdown
/// waits only for the item under way. Any thread.
///
/// Like the pool's, its work must not throw: an exception that escapes an item ends the
/// process (std::terminate). Work that calls code which may throw catches what it throws.
class SerialQueue {
  public:
    SerialQueue(DispatcherLink dispatcher, std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> work);
    const std::string& label() const { return label_; }

  private:
    struct State;
    void schedule();

    const DispatcherLink dispatcher_;
    const std::string label_;
    const std::shared_ptr<State> state_;
};

}  // namespace platform

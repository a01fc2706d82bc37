#include "platform/dispatch/serial_queue.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace platform {

// Only one drain of the queue is on the pool at a time; it runs the items in order and ends
// when none is left. The queue is its own FIFO rather than an executor strand so that it does
// not depend on the pool's lifetime: the pool holds only the drain, and the drain holds only
// this state.
struct SerialQueue::State {
    std::mutex mutex;
    std::deque<std::function<void()>> items;  // guarded by mutex
    bool draining = false;                    // guarded by mutex

    // Ends a drain that will never run: its items go, outside the lock, since destroying them
    // may post again.
    void abandon() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex);
            dropped.swap(items);
            draining = false;
        }
    }

    // Rides with the posted drain: a drain destroyed without having run (the pool was
    // stopped) abandons the queue's items instead of leaving them, and the queue, stuck.
    struct Ticket {
        explicit Ticket(std::shared_ptr<State> state) : state(std::move(state)) {}
        ~Ticket() {
            if (!ran) state->abandon();
        }
        std::shared_ptr<State> state;
        bool ran = false;
    };

    // Runs the items in order until none is left, or until the pool stops: a shutdown waits
    // for the item under way only, and the rest goes unrun like the pool's own waiting work.
    void drain(const BackgroundPool& pool) {
        for (;;) {
            if (pool.stopped()) {
                abandon();
                return;
            }
            std::function<void()> work;
            {
                std::lock_guard lock(mutex);
                if (items.empty()) {
                    draining = false;
                    return;
                }
                work = std::move(items.front());
                items.pop_front();
            }
            work();
        }
    }
};

SerialQueue::SerialQueue(DispatcherLink dispatcher, std::string label)
    : dispatcher_(std::move(dispatcher)), label_(std::move(label)), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() = default;

void SerialQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        state_->items.push_back(std::move(work));
        if (state_->draining) return;
        state_->draining = true;
    }
    schedule();
}

void SerialQueue::schedule() {
    auto ticket = std::make_shared<State::Ticket>(state_);
    const bool live = dispatcher_.use([&](Dispatcher& dispatcher) {
        auto& pool = dispatcher.background();
        pool.post([ticket, &pool] {
            ticket->ran = true;
            ticket->state->drain(pool);
        });
    });
    if (!live) ticket.reset();  // abandons the items now
}

}  // namespace platform

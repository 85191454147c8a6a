/*
 * Keeps work in a queue ordered by due time, then by order of scheduling, and runs it on the
 * thread of the test that asks. Posts, delayed posts and timers all enter through Schedule.
 * RunPending, Advance and RunNext all leave through RunOneDueBy, which moves the time to the entry
 * it takes.
 */
#include "platform/testing/ManualClock.h"

namespace morvadel::testing {

class ManualTimer : public OneShotTimer {
public:
    ManualTimer(ManualClock& clock, EventLoop::Task onTimeout)
        : clock_(clock), onTimeout_(std::move(onTimeout)) {}
    // The queued lambda holds this, so a pending entry must leave the queue before the timer dies.
    ~ManualTimer() override { Stop(); }

    void Start(int intervalMs) override {
        Stop();
        seq_ = clock_.Schedule(clock_.Now() + intervalMs, [this] {
            // Cleared before the callback, which may call Start: clearing afterwards would lose
            // the new entry's number.
            seq_ = 0;
            onTimeout_();
        });
    }
    void Stop() override {
        if (seq_ != 0) clock_.Cancel(seq_);
        seq_ = 0;
    }
    bool IsActive() const override { return seq_ != 0; }

private:
    ManualClock& clock_;
    EventLoop::Task onTimeout_;
    std::uint64_t seq_ = 0;
};

ManualClock::ManualClock() = default;
ManualClock::~ManualClock() = default;

void ManualClock::Post(Task task) {
    std::lock_guard lock(mutex_);
    Schedule(now_, std::move(task));
}

void ManualClock::PostDelayed(int delayMs, Task task) {
    std::lock_guard lock(mutex_);
    Schedule(now_ + delayMs, std::move(task));
}

std::unique_ptr<OneShotTimer> ManualClock::CreateTimer(Task onTimeout) {
    return std::make_unique<ManualTimer>(*this, std::move(onTimeout));
}

std::uint64_t ManualClock::Schedule(std::int64_t due, Task task) {
    std::lock_guard lock(mutex_);
    std::uint64_t seq = nextSeq_++;
    queue_.emplace(Entry{due, seq}, std::move(task));
    return seq;
}

void ManualClock::Cancel(std::uint64_t seq) {
    std::lock_guard lock(mutex_);
    // The map is ordered by due time first, so a number alone needs a scan; one that has already
    // run is not found.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->first.seq == seq) {
            queue_.erase(it);
            return;
        }
    }
}

bool ManualClock::RunOneDueBy(std::int64_t limit) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || queue_.begin()->first.due > limit) return false;
        auto it = queue_.begin();
        // An overdue entry, as from a negative delay, runs without turning time back.
        if (it->first.due > now_) now_ = it->first.due;
        task = std::move(it->second);
        queue_.erase(it);
    }
    // Runs unlocked and already off the queue, so the task may post, cancel or restart timers.
    task();
    return true;
}

void ManualClock::RunPending() {
    while (RunOneDueBy(now_)) {
    }
}

void ManualClock::Advance(std::int64_t ms) {
    std::int64_t target = now_ + ms;
    while (RunOneDueBy(target)) {
    }
    // With one task due at 30, Advance(100) from 0 runs it at 30 and still ends at 100.
    now_ = target;
}

bool ManualClock::RunNext() {
    std::int64_t due;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        due = queue_.begin()->first.due;
    }
    return RunOneDueBy(due);
}

} // namespace morvadel::testing

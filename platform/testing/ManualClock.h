#pragma once
// An event loop for tests: time moves only when the test says so.

#include "platform/EventLoop.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace morvadel::testing {

class ManualClock : public EventLoop {
public:
    ManualClock();
    ~ManualClock() override;

    void Post(Task task) override;
    void PostDelayed(int delayMs, Task task) override;
    std::unique_ptr<OneShotTimer> CreateTimer(Task onTimeout) override;

    //! Milliseconds since the clock was made.
    std::int64_t Now() const { return now_; }
    std::int64_t NowMs() const override { return now_; }
    //! Runs posted tasks (and those they post) that are due now.
    void RunPending();
    //! Moves time forward by ms, running everything that falls due on the way, in order.
    void Advance(std::int64_t ms);
    //! Advances to the next due task or timer and runs it; false when nothing is scheduled.
    bool RunNext();

private:
    friend class ManualTimer;
    struct Entry { std::int64_t due; std::uint64_t seq; };
    struct Less {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        }
    };
    std::uint64_t Schedule(std::int64_t due, Task task);
    void Cancel(std::uint64_t seq);
    bool RunOneDueBy(std::int64_t limit);

    std::int64_t now_ = 0;
    std::uint64_t nextSeq_ = 1;
    std::recursive_mutex mutex_;
    std::map<Entry, Task, Less> queue_;
};

} // namespace morvadel::testing

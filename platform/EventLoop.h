#pragma once
// Time and events. Everything runs on the main thread; the libraries never sleep
// or start threads, they ask this interface. The programs back it with Qt's event
// loop, tests with a manual clock (platform/testing/ManualClock.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace morvadel {

//! A one-shot timer whose callback runs on the main thread.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    //! Starts the timer, or restarts it from now when it is running.
    virtual void Start(int intervalMs) = 0;
    //! Stops the timer; its callback will not run until the next Start.
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

class EventLoop {
public:
    using Task = std::function<void()>;
    virtual ~EventLoop() = default;

    //! Runs the task soon on the main thread. Safe to call from any thread.
    virtual void Post(Task task) = 0;
    //! Runs the task on the main thread once delayMs have passed.
    virtual void PostDelayed(int delayMs, Task task) = 0;
    //! A timer that calls onTimeout on the main thread when it expires.
    virtual std::unique_ptr<OneShotTimer> CreateTimer(Task onTimeout) = 0;
    //! Milliseconds on a clock that only moves forward; a test's clock moves when told.
    virtual std::int64_t NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace morvadel

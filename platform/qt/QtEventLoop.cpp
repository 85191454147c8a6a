/*
 * Runs tasks on the thread of Qt's application object by way of its event queue, so that object
 * must exist before anything is posted.
 */
#include "platform/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QTimer>

namespace morvadel {

namespace {

class QtTimer : public OneShotTimer {
public:
    explicit QtTimer(EventLoop::Task onTimeout) {
        timer_.setSingleShot(true);
        // The connection ends with timer_, so the task cannot fire once the QtTimer is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, [task = std::move(onTimeout)] { task(); });
    }
    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

void QtEventLoop::Post(Task task) {
    // Queued even when called on the main thread, so the task never runs inside the caller.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

void QtEventLoop::PostDelayed(int delayMs, Task task) {
    // Hop to the main thread first so that the timer belongs to it.
    Post([delayMs, task = std::move(task)]() mutable {
        QTimer::singleShot(delayMs, QCoreApplication::instance(), std::move(task));
    });
}

std::unique_ptr<OneShotTimer> QtEventLoop::CreateTimer(Task onTimeout) {
    return std::make_unique<QtTimer>(std::move(onTimeout));
}

} // namespace morvadel

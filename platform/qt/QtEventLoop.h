#pragma once
// The event loop of the programs: Qt's, through the application object.

#include "platform/EventLoop.h"

namespace morvadel {

class QtEventLoop : public EventLoop {
public:
    void Post(Task task) override;
    void PostDelayed(int delayMs, Task task) override;
    std::unique_ptr<OneShotTimer> CreateTimer(Task onTimeout) override;
};

} // namespace morvadel

#pragma once
// Iterates the default main context on a thread of its own, for runs without a toolkit loop.

#include <thread>

typedef struct _GMainLoop GMainLoop;

namespace ondrel {

class BackgroundMainLoop {
public:
    BackgroundMainLoop();
    ~BackgroundMainLoop();
    BackgroundMainLoop(const BackgroundMainLoop&) = delete;
    BackgroundMainLoop& operator=(const BackgroundMainLoop&) = delete;

private:
    GMainLoop* loop_;
    std::thread thread_;
};

}  // namespace ondrel

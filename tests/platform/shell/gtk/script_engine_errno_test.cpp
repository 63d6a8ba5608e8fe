// The window thread's errno while the script engine in this process collects: the engine suspends the
// thread with a signal at any moment, and no suspension may leave errno changed.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <jsc/jsc.h>

#include "platform/os/errno_keeping_handler.hpp"
#include "platform/shell/gtk/script_engine_signal.hpp"
#include "support/in_process_window.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Work that cannot set errno, long enough for a suspension to land inside it now and then.
double errno_free_work(int rounds) {
    volatile double sum = 0;
    for (int i = 0; i < rounds; ++i) sum = sum + i * 0.5;
    return sum;
}

struct ErrnoWatch {
    long windows = 0;
    long changed = 0;
};

// On the calling thread, for `span`: values made in the engine register the thread with it, whose collector
// then suspends it; each window sets errno to 0, works, and reads it back.
ErrnoWatch watch_errno_while_the_engine_collects(std::chrono::seconds span) {
    JSCContext* context = jsc_context_new();
    ErrnoWatch watch;
    // Through a volatile pointer: the compiler may otherwise take errno as unchanged across work that makes
    // no call, and drop the check.
    volatile int* const error_number = &errno;
    const auto end = std::chrono::steady_clock::now() + span;
    while (watch.changed == 0 && std::chrono::steady_clock::now() < end) {
        g_object_unref(jsc_context_evaluate(
            context, "var kept = []; for (let i = 0; i < 4000; i++) kept.push({i, s: 'x' + i}); kept.length", -1));
        for (int i = 0; i < 2000; ++i, ++watch.windows) {
            *error_number = 0;
            (void)errno_free_work(2000);
            if (*error_number != 0) ++watch.changed;
        }
    }
    g_object_unref(context);
    return watch;
}

TEST(ScriptEngineErrno, StaysAsItWasOnTheWindowThreadWhileTheEngineCollects) {
    testing::TempDir root;
    // The engine's own option: collect all the time, so suspensions come by the hundred, not once a day.
    setenv("JSC_collectContinuously", "1", 1);
    testing::InProcessWindow window(root.path());
    ASSERT_EQ(window.error(), "");

    bool wrapped = false;
    ErrnoWatch watch;
    // The main window is open when the setup runs, on the window thread, as in the program.
    const int code = window.run([&] {
        wrapped = handler_keeps_errno(gtk::script_engine_suspend_signal());
        watch = watch_errno_while_the_engine_collects(std::chrono::seconds(6));
        window.app().shell().exit(0);
    });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(watch.changed, 0) << "errno changed in " << watch.changed << " of " << watch.windows << " windows";
    // Six seconds of collecting all the time suspend the thread hundreds of times.
    if (watch.changed == 0) {
        EXPECT_GT(watch.windows, 10000);
    }
}

}  // namespace
}  // namespace ondrel

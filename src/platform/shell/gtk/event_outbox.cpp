#include "platform/shell/gtk/event_outbox.hpp"

#include <utility>

#include "platform/shell/gtk/main_thread.hpp"

namespace ondrel::gtk {

void EventOutbox::post(std::string call) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(call));
        if (scheduled_) return;
        scheduled_ = true;
    }
    post_to_main([this] { flush(); });
}

void EventOutbox::flush() {
    std::vector<std::string> calls;
    {
        std::lock_guard lock(mutex_);
        calls.swap(waiting_);
        scheduled_ = false;
    }
    std::string script;
    std::size_t in_script = 0;
    for (std::string& call : calls) {
        if (!script.empty() && (script.size() + call.size() > kScriptBytes || in_script == kScriptCalls)) {
            deliver_(script);
            script.clear();
            in_script = 0;
        }
        if (script.empty()) script = std::move(call);
        else (script += ";\n") += call;
        ++in_script;
    }
    if (!script.empty()) deliver_(script);
}

}  // namespace ondrel::gtk

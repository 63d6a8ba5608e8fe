/*
 * Sets up the default logger, which hands each record to a console stream, to a rotating file if a
 * directory is given, and to the page. The page sink is one shared object, so its target can be
 * exchanged later without rebuilding the logger. `init_logging` sets that target itself, so a
 * target given through `set_page_log_target` must come after it to last.
 */
#include "base/logging.hpp"

#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "base/scrub/scrub_log_text.hpp"

namespace ondrel {

namespace {

using PageFn = std::function<void(std::string_view, std::string_view)>;

class PageSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    void set_target(PageFn fn) {
        std::lock_guard lock(target_mutex_);
        target_ = std::move(fn);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        PageFn target;
        {
            // The target is copied under its lock and called after release, so replacing it never
            // waits for a running call. `base_sink` still holds its own mutex here, so the target
            // must not log through this logger on the same thread.
            std::lock_guard lock(target_mutex_);
            target = target_;
        }
        if (!target) return;
        const auto level = spdlog::level::to_string_view(msg.level);
        // The message view is valid only during the call; a target that keeps the text must copy
        // it.
        target(std::string_view(level.data(), level.size()), std::string_view(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

private:
    std::mutex target_mutex_;
    PageFn target_;
};

// The log file is scrubbed as crash reports are: whatever a line carries (a client's file path, a token in a
// message), the file keeps only names and redactions.
class ScrubbingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ScrubbingSink(spdlog::sink_ptr inner) : inner_(std::move(inner)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const std::string scrubbed = scrub::scrub_log_text(std::string_view(msg.payload.data(), msg.payload.size()));
        spdlog::details::log_msg copy(msg);
        // The payload is a view into `scrubbed`, which must therefore live until the inner sink
        // returns. Level, time and logger name stay those of the original record.
        copy.payload = scrubbed;
        inner_->log(copy);
    }
    void flush_() override { inner_->flush(); }

private:
    spdlog::sink_ptr inner_;
};

// Created on first use, so the target can be set whether or not a logger exists yet.
std::shared_ptr<PageSink>& page_sink() {
    static auto sink = std::make_shared<PageSink>();
    return sink;
}

}  // namespace

void init_logging(const LoggingTargets& targets) {
    std::vector<spdlog::sink_ptr> sinks;
    if (targets.console_to_stderr) {
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    } else {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    }
    if (!targets.log_dir.empty()) {
        std::error_code ec;
        // A failure here is not reported at once; it shows when the sink cannot open its file.
        std::filesystem::create_directories(targets.log_dir, ec);
        try {
            sinks.push_back(std::make_shared<ScrubbingSink>(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                (targets.log_dir / "ondrel.log").string(), 10 * 1024 * 1024, 3)));
        } catch (const spdlog::spdlog_ex& e) {
            // The program still runs without its log file.
            fprintf(stderr, "log file unavailable: %s\n", e.what());
        }
    }
    page_sink()->set_target(targets.to_page);
    sinks.push_back(page_sink());
    auto logger = std::make_shared<spdlog::logger>("ondrel", sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    // The same level as the logger's own threshold, so each record that passes is also flushed.
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
}

void set_page_log_target(PageFn to_page) { page_sink()->set_target(std::move(to_page)); }

}  // namespace ondrel

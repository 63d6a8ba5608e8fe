/*
 * Checks the text a HeadlessShell puts on its output stream: one JSON line for each event or
 * answer, and the moment at which held events leave. The first tests write to a string stream and
 * compare it with the line nlohmann's dump gives for the same value. The later ones pass a linger
 * time and a LockedSink, since a held event may be written by another thread than the test's, and
 * some count the writes to see that events leave in batches.
 */
#include "platform/shell/headless/headless_shell.hpp"

#include <gtest/gtest.h>

#include "base/json/append_dump.hpp"

#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ondrel {
namespace {

using Ordered = nlohmann::ordered_json;

// The replace handler puts U+FFFD for invalid UTF-8 where the default would throw, which the cases
// with bytes such as ff need. Line ends inside strings are escaped, so the one added here is the
// only one.
std::string line_of(const Ordered& j) { return j.dump(-1, ' ', false, Ordered::error_handler_t::replace) + "\n"; }

// A payload that writes its own text: here, the text of a value it holds.
class WritesValue final : public json::SelfWritten {
public:
    explicit WritesValue(Ordered value) : value_(std::move(value)) {}
    // Hands ensure_ascii on as it came, so that the text can match, byte for byte, what emit
    // writes for the same value.
    void append_json(std::string& out, bool ensure_ascii) const override {
        json::append_dump(out, value_, ensure_ascii);
    }

private:
    Ordered value_;
};

TEST(HeadlessShellLines, AnEventIsTheLibrarysLineOfItsNameAndPayload) {
    struct Case {
        std::string event;
        Ordered payload;
    };
    // The cases cover key order, quotes and a tab in the name, stray bytes, an encoded surrogate
    // half (ed a0 80), a long text with escapes at its end, and a payload that is no object.
    const Case cases[] = {
        {"fs-plan-step-progress",
         Ordered::parse(R"({"planId":"p","stepId":"s","stepIndex":0,"totalSteps":2,"status":"pending","error":null})")},
        {"named \"oddly\"\t\xc3\xa9", Ordered{{"k", 1}}},
        {"bad-bytes", Ordered{{"path", "/tmp/\xff\xfe/a\xc3.pdf"}, {"list", {"\xed\xa0\x80", 2.5}}}},
        {"big", Ordered{{"text", std::string(3'000, 'x') + "\"\\\n"}}},
        {"scalar", "just text"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        HeadlessShell shell(out);
        // Two plain sends and one self-written payload must give the same line three times. No
        // linger is given here, so the text is expected in the stream without a flush.
        shell.emit(c.event, c.payload);
        shell.emit(c.event, c.payload);
        shell.emit_written(c.event, WritesValue(c.payload));
        const std::string line = line_of(Ordered{{"event", c.event}, {"payload", c.payload}});
        EXPECT_EQ(out.str(), line + line + line) << c.event;
    }
}

TEST(HeadlessShellLines, AWrittenLineIsTheLibrarysText) {
    std::ostringstream out;
    HeadlessShell shell(out);
    const Ordered line = {{"id", 3}, {"ok", true}, {"value", {"a\xff", nullptr, Ordered::object()}}};
    shell.write_line(line);
    EXPECT_EQ(out.str(), line_of(line));
    // A text given with or without its line end ends one line.
    shell.write_line_text(R"({"id":4})");
    shell.write_line_text("{\"id\":5}\n");
    EXPECT_EQ(out.str(), line_of(line) + "{\"id\":4}\n{\"id\":5}\n");
}

// An output that another thread may write while the test reads it.
class LockedSink : public std::streambuf {
public:
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }

protected:
    // A block counts as one write however many lines it holds, which lets a test tell a batch from
    // single lines.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        ++writes_;
        return n;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard lock(mutex_);
            text_.push_back(static_cast<char>(c));
            ++writes_;
        }
        return c;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    int writes_ = 0;
};

std::string event_line(const std::string& name, const Ordered& payload) {
    return line_of(Ordered{{"event", name}, {"payload", payload}});
}

// Far longer than a test runs, so text that shows up was written because of a call and not because
// time passed.
constexpr auto kNever = std::chrono::hours(1);

TEST(HeadlessShellHeldEvents, AnAnswerTakesTheEventsBeforeItOutInOrder) {
    LockedSink sink;
    std::ostream out(&sink);
    HeadlessShell shell(out, kNever);
    shell.emit("progress", Ordered{{"n", 1}});
    shell.emit("progress", Ordered{{"n", 2}});
    EXPECT_EQ(sink.text(), "");
    const Ordered answer = {{"id", 7}, {"ok", true}, {"value", nullptr}};
    // The answer must not overtake events emitted before it: a reader that sees id 7 already has n
    // 1 and n 2.
    shell.write_line(answer);
    EXPECT_EQ(sink.text(), event_line("progress", {{"n", 1}}) + event_line("progress", {{"n", 2}}) + line_of(answer));
    // The two events left in one write, the answer after them.
    EXPECT_EQ(sink.writes(), 2);
}

TEST(HeadlessShellHeldEvents, FlushingOrEndingTheShellWritesWhatIsHeld) {
    LockedSink sink;
    std::ostream out(&sink);
    {
        HeadlessShell shell(out, kNever);
        shell.emit("a", Ordered{{"n", 1}});
        shell.flush();
        EXPECT_EQ(sink.text(), event_line("a", {{"n", 1}}));
        // Nothing flushes this event; it reaches the sink only if ending the shell at the close of
        // this scope writes it.
        shell.emit("b", Ordered{{"n", 2}});
    }
    EXPECT_EQ(sink.text(), event_line("a", {{"n", 1}}) + event_line("b", {{"n", 2}}));
}

TEST(HeadlessShellHeldEvents, ALargeBatchIsWrittenWithoutWaiting) {
    LockedSink sink;
    std::ostream out(&sink);
    HeadlessShell shell(out, kNever);
    // The text alone is 307,200 bytes. With an hour of linger it can be in the sink right after
    // emit only if its size makes the shell write.
    const Ordered big = {{"text", std::string(300 * 1024, 'x')}};
    shell.emit("big", big);
    EXPECT_EQ(sink.text(), event_line("big", big));
}

TEST(HeadlessShellHeldEvents, AHeldEventLeavesOnItsOwnOnceTheLingerHasPassed) {
    LockedSink sink;
    std::ostream out(&sink);
    HeadlessShell shell(out, std::chrono::milliseconds(5));
    shell.emit("alone", Ordered{{"n", 1}});
    // The loop ends at the first text, so the 20 seconds only give a slow machine time; the linger
    // is 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sink.text().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(sink.text(), event_line("alone", {{"n", 1}}));
}

TEST(HeadlessShellHeldEvents, EventsFromSeveralThreadsLeaveWholeAndInEachThreadsOrder) {
    LockedSink sink;
    std::ostream out(&sink);
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;
    {
        HeadlessShell shell(out, std::chrono::milliseconds(1));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&shell, t] {
                for (int n = 0; n < kEach; ++n) shell.emit("progress", Ordered{{"t", t}, {"n", n}});
            });
        }
        // Joined before the answer is written, so all 12,000 events come before it and it must be
        // the last line.
        for (auto& th : threads) th.join();
        shell.write_line(Ordered{{"id", 1}, {"ok", true}, {"value", nullptr}});
    }
    std::istringstream lines(sink.text());
    // The number expected next from each thread. Lines of different threads may mix, but within
    // one t the n must run 0, 1, 2 and so on; a torn line would make the parse throw.
    std::vector<int> next(kThreads, 0);
    int events = 0;
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        last = line;
        const auto j = Ordered::parse(line);
        if (!j.contains("event")) continue;
        const int t = j["payload"]["t"].get<int>();
        EXPECT_EQ(j["payload"]["n"].get<int>(), next[t]++);
        ++events;
    }
    EXPECT_EQ(events, kThreads * kEach);
    EXPECT_EQ(last, R"({"id":1,"ok":true,"value":null})");
}

}  // namespace
}  // namespace ondrel

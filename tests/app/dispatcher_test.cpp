/*
 * Runs CommandSpec values made on the spot through run_command and checks the answer that comes
 * back, so the handling around a command body is tested apart from the real commands. Harness
 * supplies an App over a headless shell and turns the answer callback into a return value. Small
 * bodies read arguments, return an error or throw, and the tests pair them with raw argument
 * texts. The last test turns to find_command and how it matches names.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "platform/shell/headless/headless_shell.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// Members are built from top to bottom: shell is given out, and app is given shell and folders
// under dir. They go in reverse, so app is destroyed before what it was built on. Keep this order
// when adding members.
struct Harness {
    testing::TempDir dir;
    std::ostringstream out;
    HeadlessShell shell{out};
    App app{shell, AppPaths{dir / "data", dir / "cache", dir / "logs", dir / "tmp"}};

    CommandAnswer run(const CommandSpec& spec, const std::string& args) {
        std::promise<CommandAnswer> promise;
        int answers = 0;
        run_command(app, spec, CommandCall{std::string(spec.name), args, "main", [&](CommandAnswer a) {
                                               // Counted before the promise is set, because a
                                               // second set_value throws std::future_error and the
                                               // extra answer would otherwise leave no trace in the
                                               // count.
                                               ++answers;
                                               promise.set_value(std::move(a));
                                           }});
        // The count is read as soon as run_command returns, so an answer that came later would
        // show as 0. ASSERT_EQ cannot stand here, since it needs a function that returns void.
        EXPECT_EQ(answers, 1);
        return promise.get_future().get();
    }
};

// Nothing is checked here: a bad argument has to leave the body from within arg, and the wrapper
// makes the answer text of it. path is read first, so a case about dialogTitle must give a good
// path.
Result<Json> takes_two_args(CommandInvocation& call) {
    auto a = call.arg<std::string>("path");
    auto b = call.arg<std::optional<std::string>>("dialogTitle");
    return Json{{"path", a}, {"title", b ? Json(*b) : Json(nullptr)}};
}
Result<Json> throws(CommandInvocation&) { throw std::runtime_error("boom"); }
Result<Json> fails(CommandInvocation&) { return fail(AppError::path_outside_grant("grant token not recognized")); }

// Texts that are not JSON are answered like an empty object: both report path as missing. For a
// wrong type the text names what was found, so 5 is an integer and 1.5 a floating point.
TEST(CommandWrapper, AnswersArgumentErrorsAsTexts) {
    Harness h;
    const CommandSpec spec{"open_granted_path", "chat", "open-path", true, takes_two_args};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({})",
         "invalid args `path` for command `open_granted_path`: command open_granted_path missing required key path"},
        {R"({"path":5})",
         "invalid args `path` for command `open_granted_path`: invalid type: integer `5`, expected a string"},
        {R"({"path":null})",
         "invalid args `path` for command `open_granted_path`: invalid type: null, expected a string"},
        {R"(not json)",
         "invalid args `path` for command `open_granted_path`: command open_granted_path missing required key path"},
        // The same answers whether the arguments are read from their own texts or parsed whole first (an
        // escape, a fraction); a key given twice counts with its last value either way.
        {R"({"p\u0061th":5})",
         "invalid args `path` for command `open_granted_path`: invalid type: integer `5`, expected a string"},
        {R"({"path":1.5})",
         "invalid args `path` for command `open_granted_path`: invalid type: floating point `1.5`, expected a string"},
        {R"({"path":"/a","path":[5]})",
         "invalid args `path` for command `open_granted_path`: invalid type: sequence, expected a string"},
        {R"({"path":"/a","dialogTitle":{}})",
         "invalid args `dialogTitle` for command `open_granted_path`: invalid type: map, expected a string"},
    };
    for (const auto& [args, text] : cases) {
        const auto a = h.run(spec, args);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.value, Json(text)) << args;
    }
}

TEST(CommandWrapper, RefusesArgumentsNestedBeyondTheBound) {
    Harness h;
    const CommandSpec spec{"open_granted_path", "chat", "open-path", true, takes_two_args};
    // 256 arrays inside the arguments object make 257 levels, the first count that is refused. The
    // body never reads extra, yet its depth alone refuses the call, and the text therefore names
    // no argument.
    for (const std::size_t depth : {std::size_t{256}, std::size_t{100'000}}) {
        const std::string args = R"({"path":"/a","extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
        const auto a = h.run(spec, args);
        EXPECT_FALSE(a.ok) << depth;
        EXPECT_EQ(a.value,
                  Json("invalid args for command `open_granted_path`: JSON nesting is deeper than 256 levels"));
    }
    // Just within the bound: the arguments object and 255 arrays inside it.
    const std::string args = R"({"path":"/a","extra":)" + std::string(255, '[') + std::string(255, ']') + "}";
    const auto a = h.run(spec, args);
    EXPECT_TRUE(a.ok) << a.value.dump();
}

TEST(CommandWrapper, OptionalArgumentMayBeAbsentOrNull) {
    Harness h;
    const CommandSpec spec{"prepare_pdf_output_path", "pdf", "prepare-pdf-output", true, takes_two_args};
    // The third text gives both keys twice. The 5 for path would be refused and the "t" would be a
    // title, so the call passes only if the later values count.
    for (const char* args : {R"({"path":"p"})", R"({"path":"p","dialogTitle":null})",
                             R"({"path":5,"dialogTitle":"t","path":"p","dialogTitle":null})"}) {
        const auto a = h.run(spec, args);
        ASSERT_TRUE(a.ok) << args;
        EXPECT_TRUE(a.value["title"].is_null());
    }
}

TEST(CommandWrapper, AppErrorIsAnsweredAsItsObject) {
    Harness h;
    const auto a = h.run({"x", "chat", "x", true, fails}, "{}");
    EXPECT_FALSE(a.ok);
    // An AppError is answered as an object keyed by its kind, unlike the plain strings given for
    // argument errors.
    EXPECT_EQ(a.value.dump(), R"({"PathOutsideGrant":"grant token not recognized"})");
}

// What a body keeps until its answer is let go after the answer has left, the last kept first.
TEST(CommandWrapper, WhatABodyKeepsGoesAfterItsAnswer) {
    Harness h;
    // A local struct cannot use the automatic variables around it, so the destructor reaches seen
    // through this static pointer. It is cleared at the end because seen dies with the test.
    static std::vector<std::string>* order = nullptr;
    std::vector<std::string> seen;
    order = &seen;
    struct Noted {
        std::string name;
        ~Noted() { order->push_back(name); }
    };
    const CommandSpec spec{"keeps", "chat", "x", true, [](CommandInvocation& call) -> Result<Json> {
                               // The body holds on to no pointer of its own, so the destructor's
                               // note marks the moment the call lets go.
                               call.keep_until_answered(std::make_shared<const Noted>("first"));
                               call.keep_until_answered(std::make_shared<const Noted>("second"));
                               return Json("done");
                           }};
    // Called without Harness::run, because the answer must be noted in seen at the moment it
    // arrives, between the body's return and the destructors.
    run_command(h.app, spec, CommandCall{"keeps", "{}", "main", [&](CommandAnswer a) {
                                             seen.push_back(a.value.get<std::string>());
                                         }});
    EXPECT_EQ(seen, (std::vector<std::string>{"done", "second", "first"}));
    order = nullptr;
}

TEST(CommandWrapper, AThrowingBodyStillAnswersOnce) {
    Harness h;
    const auto a = h.run({"boom_cmd", "chat", "x", true, throws}, "{}");
    EXPECT_FALSE(a.ok);
    // The exception's own text, boom, stays out of the answer, which gives just the command's
    // name. That one answer came is checked inside run.
    EXPECT_EQ(a.value, Json("Command boom_cmd failed unexpectedly"));
}

// No case is folded and no blank is trimmed: the capitalised name and the one with a trailing
// space both find nothing.
TEST(Dispatcher, MatchesNamesExactly) {
    EXPECT_NE(find_command("write_calendar_event_temp_file"), nullptr);
    EXPECT_EQ(find_command("Write_Calendar_Event_Temp_File"), nullptr);
    EXPECT_EQ(find_command("write_calendar_event_temp_file "), nullptr);
}

}  // namespace
}  // namespace ondrel

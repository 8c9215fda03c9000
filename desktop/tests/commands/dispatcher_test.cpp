/*
 * Checks how the dispatcher finds a command, decodes its arguments, picks the thread for its body
 * and turns faults into answers, then checks the worker pool beneath it. Each test builds its own
 * dispatcher from a small command table, and most go through call, which blocks until the answer
 * arrives. Tests that care about when the answer comes use dispatch with their own callback
 * instead. Thread failure is simulated by a scoped guard, so the same pool can be tried again once
 * the guard is gone.
 */
#include "dispatcher.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "arguments.h"
#include "call.h"
#include "fakes.h"
#include "no_new_threads.h"

namespace kes::desktop {
namespace {

using testing::call;

// The fakes and state outlive each dispatcher, because a test's dispatcher is a local that is
// destroyed before the fixture's members.
struct DispatcherTest : ::testing::Test {
    testing::FakeDialogs dialogs;
    testing::FakeUrlOpener urls;
    testing::FakeWindows windows;
    testing::FakeEnvironment environment;
    std::shared_ptr<NativeState> state = std::make_shared<NativeState>(testing::offline_client(), TrackingState{});

    Dispatcher make(std::vector<Command> commands, PoolSizes sizes = {}) {
        return Dispatcher(state, Services{dialogs, urls, windows, environment}, std::move(commands), sizes);
    }
};

// A command with every kind of argument, answering what it decoded.
Answer echo(const CommandContext&, const Json& values) {
    // Reads every argument first and asks for an error once at the end. The reader keeps the first
    // problem, so the order of these reads decides which message the caller gets.
    Arguments args(values, "echo");
    auto text = args.string("text");
    auto flag = args.boolean("flag");
    auto settings = args.object("settings");
    auto maybe = args.optional_string("maybe");
    auto body = args.optional_value("body");
    if (args.error()) return fail(*args.error());
    // A missing optional string is answered as null, but a missing body as "absent", so a test can
    // tell whether a body was decoded at all.
    return Json{{"text", text},
                          {"flag", flag},
                          {"settings", settings},
                          {"maybe", maybe ? Json(*maybe) : Json()},
                          {"body", body ? *body : Json("absent")}};
}

TEST_F(DispatcherTest, SelectsByExactNameAndNamesUnknownCommands) {
    auto dispatcher = make({{"echo", Runs::async, echo}});
    auto full = Json{{"text", "a"}, {"flag", true}, {"settings", Json::object()}};
    EXPECT_TRUE(call(dispatcher, "echo", full));
    // Near misses in case and spacing plus the empty name: lookup must neither fold case nor trim.
    for (auto name : {"Echo", "echo ", "ECHO", ""}) {
        auto answer = call(dispatcher, name, full);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error(), unknown_command_message(name));
        // The name must appear in quotes exactly as sent, which keeps "echo " with its trailing
        // space recognisable in the message.
        EXPECT_NE(answer.error().find("\"" + std::string(name) + "\""), std::string::npos);
    }
}

TEST_F(DispatcherTest, DecodesNamedArguments) {
    auto dispatcher = make({{"echo", Runs::async, echo}});
    auto base = Json{{"text", "a"}, {"flag", false}, {"settings", {{"x", 1}}}};

    struct Case {
        const char* name;
        Json set;          // keys replaced in the base arguments (null stays null)
        const char* remove = nullptr;  // a key taken out
        // Empty means the call must succeed.
        std::optional<std::string> error;
    };
    // The "Text" key in the second case holds a number, so it would fail as a wrong type if keys
    // were matched without regard to case. In the last case both text and flag are wrong, and text
    // is reported because echo reads it first.
    const Case cases[] = {
        {"all present", Json::object(), nullptr, std::nullopt},
        {"unknown keys ignored", {{"extra", 1}, {"Text", 5}}, nullptr, std::nullopt},
        {"missing required", Json::object(), "text", "Command echo: missing argument \"text\""},
        {"null required", {{"flag", nullptr}}, nullptr, "Command echo: missing argument \"flag\""},
        {"wrong type", {{"flag", "true"}}, nullptr, "Command echo: argument \"flag\" must be a boolean"},
        {"object wanted", {{"settings", Json::array()}}, nullptr,
         "Command echo: argument \"settings\" must be an object"},
        {"optional wrong type", {{"maybe", 3}}, nullptr, "Command echo: argument \"maybe\" must be a string or null"},
        {"first problem wins", {{"text", 1}, {"flag", 1}}, nullptr, "Command echo: argument \"text\" must be a string"},
    };
    for (const auto& c : cases) {
        // Starts from a fresh copy so that one case's changes cannot leak into the next.
        auto arguments = base;
        for (auto& [key, value] : c.set.items()) arguments[key] = value;
        if (c.remove != nullptr) arguments.erase(c.remove);
        auto answer = call(dispatcher, "echo", arguments);
        if (c.error) {
            ASSERT_FALSE(answer) << c.name;
            EXPECT_EQ(answer.error(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(answer) << c.name << ": " << (answer ? "" : answer.error());
        }
    }
    // Optional null and optional missing are the same; a present body is passed through.
    auto with_null = base;
    with_null["maybe"] = nullptr;
    with_null["body"] = nullptr;
    // Compares whole answers, so both optional arguments are covered at once: maybe comes back as
    // null and body as "absent" on either side.
    EXPECT_EQ(*call(dispatcher, "echo", with_null), *call(dispatcher, "echo", base));
    auto with_body = base;
    with_body["body"] = {{"k", false}};
    EXPECT_EQ((*call(dispatcher, "echo", with_body))["body"], (Json{{"k", false}}));
    // Arguments that are not an object count as none.
    EXPECT_EQ(call(dispatcher, "echo", Json::array()).error(), "Command echo: missing argument \"text\"");
}

TEST_F(DispatcherTest, MainThreadCommandsAnswerBeforeDispatchReturns) {
    std::thread::id ran_on;
    auto dispatcher = make({{"sync", Runs::main_thread, [&](const CommandContext&, const Json&) -> Answer {
                                 ran_on = std::this_thread::get_id();
                                 // A null value is still a successful answer, so has_value is true
                                 // below.
                                 return nullptr;
                             }}});
    bool answered = false;
    // Waits for nothing: the flag is read right after dispatch, so an answer delivered later would
    // fail the test.
    dispatcher.dispatch("sync", {}, [&](Answer answer) { answered = answer.has_value(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(DispatcherTest, AsyncBodiesOverlapAndAFaultBecomesAMessage) {
    // Two calls of one command must run at once: the first waits for the second.
    std::promise<void> second_started;
    // Shared, so that the waiting body can call wait on it through a captured reference without
    // consuming the result.
    auto started = second_started.get_future().share();
    std::atomic<int> calls{0};
    auto dispatcher = make({{"wait", Runs::async,
                             [&](const CommandContext&, const Json&) -> Answer {
                                 // fetch_add returns the old count, so whichever body gets there
                                 // first sees 0 and waits, and the other sees 1 and releases it.
                                 // If the bodies ran one after the other, the test would hang
                                 // rather than fail an expectation.
                                 if (calls.fetch_add(1) == 0) {
                                     started.wait();
                                 } else {
                                     second_started.set_value();
                                 }
                                 return nullptr;
                             }},
                            {"crash", Runs::async, [](const CommandContext&, const Json&) -> Answer {
                                 throw std::logic_error("fault");
                             }}},
                           PoolSizes{.async_threads = 4, .blocking_threads = 1});
    // The first call needs its own promise and callback, since call would block here before the
    // second one could be sent.
    std::promise<Answer> first;
    auto first_answer = first.get_future();
    dispatcher.dispatch("wait", {}, [&](Answer a) { first.set_value(std::move(a)); });
    EXPECT_TRUE(call(dispatcher, "wait"));
    EXPECT_TRUE(first_answer.get());
    // The exception's own text, "fault", does not reach the caller; the fixed message replaces it.
    EXPECT_EQ(call(dispatcher, "crash").error(), messages::command_failed);
}

TEST_F(DispatcherTest, ABodyWithoutAWorkerAnswersTheTaskFailure) {
    auto dispatcher = make({{"echo", Runs::async, echo}});
    const auto arguments = Json{{"text", "a"}, {"flag", true}, {"settings", Json::object()}};
    {
        // The pool starts no thread until work is posted, so this dispatch is the one that needs a
        // new worker and cannot get it.
        testing::NoNewThreads no_threads;
        bool answered = false;
        dispatcher.dispatch("echo", arguments, [&](Answer answer) {
            answered = true;
            EXPECT_EQ(answer, fail(messages::command_failed));
        });
        // With no worker to run the callback, the answer has to come on the calling thread, which
        // is why a plain bool is enough.
        EXPECT_TRUE(answered);  // before dispatch returned
    }
    // The failed post took its task back out of the queue, so the same dispatcher can start a
    // worker and answer normally now.
    EXPECT_TRUE(call(dispatcher, "echo", arguments));
}

TEST(WorkerPool, RunOnReturnsTheValueOrNothingWhenTheTaskEndsAbnormally) {
    WorkerPool pool(2);
    {
        testing::NoNewThreads no_threads;
        // With no threads yet, idle is 0 and the queue holds 1, so post tries to start a worker,
        // fails and returns false, which run_on turns into an empty result.
        EXPECT_FALSE(run_on(pool, [] { return 1; }).has_value());  // no worker could start
    }
    EXPECT_EQ(run_on(pool, [] { return 42; }), 42);
    // The explicit int is needed because a lambda that only throws would deduce void, and run_on
    // cannot form an optional of void.
    auto failed = run_on(pool, []() -> int { throw std::runtime_error("lost"); });
    EXPECT_FALSE(failed.has_value());
    // The pool keeps working after a failed task.
    EXPECT_EQ(run_on(pool, [] { return std::string("again"); }), "again");
}

}  // namespace
}  // namespace kes::desktop

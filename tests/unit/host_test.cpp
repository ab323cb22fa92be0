// The host layer: shared state, poisoning, frames and the runtime.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/poison.h"
#include "fake_host.h"
#include "host/command_records.h"
#include "host/command_table.h"
#include "host/state_store.h"

namespace tavro {
namespace {

// A second value of the same type is refused and the stored one stays, so code that already holds
// the first pointer keeps seeing the current state.
TEST(StateStore, FirstRegistrationWins) {
    StateStore store;
    EXPECT_EQ(store.try_get<int>(), nullptr);
    EXPECT_TRUE(store.manage(std::make_shared<int>(1)));
    EXPECT_FALSE(store.manage(std::make_shared<int>(2)));
    EXPECT_EQ(*store.try_get<int>(), 1);
}

// The exception type decides the outcome: a CommandError leaves the value usable, while another
// exception such as logic_error marks it as possibly half changed.
TEST(Poisonable, OrdinaryErrorsPassFaultsPoisonForGood) {
    Poisonable<int> p(5);
    EXPECT_THROW(p.with([](int&) -> int { throw CommandError("ordinary"); }), CommandError);
    // The value is still reachable after the CommandError, so the lock was released and not
    // poisoned.
    EXPECT_EQ(p.with([](int& v) { return v; }), 5);
    EXPECT_THROW(p.with([](int&) -> int { throw std::logic_error("fault"); }), std::logic_error);
    try {
        p.with([](int& v) { return v; });
        FAIL() << "a poisoned lock must refuse";
    } catch (const PoisonedLock& e) {
        EXPECT_STREQ(e.what(), "poisoned lock: another task failed inside");
    }
    // Taking the lock directly is refused as well, not just access through with().
    EXPECT_THROW(p.lock(), PoisonedLock);
}

class Frames : public ::testing::Test {
  protected:
    // Calls a command and waits for its reply.
    Reply call(const std::string& name, const std::string& args = "{}") {
        // The callback refers to this local promise. That holds because the function does not
        // return before the reply has arrived.
        std::promise<Reply> done;
        CommandCall c;
        c.command = name;
        c.args = ArgumentBody::read(args).second;
        c.reply = [&done](Reply r) { done.set_value(std::move(r)); };
        // The result tells whether the table knows the command, not whether the command succeeded.
        // A refused argument still returns true and arrives as a reply with ok false.
        EXPECT_TRUE(run_command_frame(host.app, table, std::move(c)));
        return done.get_future().get();
    }

    FakeHost host;
    CommandTable table;
};

// A streamed reply carries an encoder instead of text. materialize() runs it, stores the text in
// json and clears the encoder. The quote, the null and the non-ASCII character check that both
// ways of writing escape alike.
TEST(Replies, StreamedReplyWritesTheSameTextAsAValue) {
    const std::vector<std::optional<std::string>> v{"a\"b", std::nullopt, "中"};
    Reply r = Reply::streamed(v);
    ASSERT_TRUE(r.encoder);
    r.materialize();
    EXPECT_FALSE(r.encoder);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.json, Reply::value(v).json);
}

TEST_F(Frames, SyncAsyncAndJobReplies) {
    table.sync("s", [](Invocation& inv) { return Reply::value(inv.arg<std::string>("x")); });
    table.async("a", [](Invocation& inv) { return Reply::value(inv.arg<std::uint32_t>("n") + 1); });
    // The argument is read while the handler runs, and the job captures the number by value. The
    // job therefore needs nothing from the Invocation when it runs later.
    table.job("j", [](Invocation& inv) {
        auto n = inv.arg<std::uint64_t>("n");
        return Job([n] { return Reply::value(n * 2); });
    });
    table.job("fault",
              [](Invocation&) { return Job([]() -> Reply { throw std::runtime_error("boom"); }); });
    table.sync("fails", [](Invocation&) -> Reply { throw CommandError("它坏了"); });

    EXPECT_EQ(call("s", R"({"x":"hi"})").json, "\"hi\"");
    EXPECT_EQ(call("a", R"({"n":41})").json, "42");
    EXPECT_EQ(call("j", R"({"n":21})").json, "42");
    Reply f = call("fault");
    EXPECT_FALSE(f.ok);
    // A fault inside a job becomes a failed reply instead of ending the process. The message is
    // embedded in a JSON string, hence the escaped quotes around boom.
    EXPECT_TRUE(f.json.find("panicked with message \\\"boom\\\"") != std::string::npos) << f.json;
    EXPECT_EQ(call("fails").json, "\"它坏了\"");
    // The argument error arises in the handler, before a Job exists, and is still delivered
    // through the same reply callback.
    Reply bad = call("j", R"({"n":1.5})");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.json,
              "\"invalid args `n` for command `j`: invalid type: floating point `1.5`, "
              "expected u64\"");
    // Names match by exact case: "s" is registered and "S" is not. The frame returns false, and
    // this call has no reply callback set.
    CommandCall unknown;
    unknown.command = "S";
    EXPECT_FALSE(run_command_frame(host.app, table, std::move(unknown)));
}

TEST_F(Frames, PathArgumentsRefuseANulByte) {
    table.sync("one", [](Invocation& inv) { return Reply::value(inv.path_arg("folderPath")); });
    table.sync("maybe", [](Invocation& inv) { return Reply::value(inv.opt_path_arg("p")); });
    // A single path with a NUL fails the whole command, but a list just drops that entry and keeps
    // the others in order: of three paths, the first and third remain.
    table.sync("list", [](Invocation& inv) { return Reply::value(inv.path_list_arg("paths")); });
    struct {
        std::string command, args, reply;
    } cases[] = {
        {"one", R"({"folderPath":"/m/x"})", "\"/m/x\""},
        {"one", R"({"folderPath":"/m/x\u0000/y"})",
         "\"invalid args `folderPath` for command `one`: the path contains a NUL byte\""},
        {"one", R"({"folderPath":5})",
         "\"invalid args `folderPath` for command `one`: invalid type: integer `5`, expected a "
         "string\""},
        {"maybe", R"({"p":null})", "null"},
        {"maybe", R"({"p":"\u0000"})",
         "\"invalid args `p` for command `maybe`: the path contains a NUL byte\""},
        {"list", R"({"paths":["/a.mp3","/b.mp3\u0000.flac","/c.mp3"]})", R"(["/a.mp3","/c.mp3"])"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).json, c.reply) << c.args;
}

// A repeated key is refused where the command takes it, before its body runs; keys that no
// parameter names are ignored, repeated or not.
TEST_F(Frames, RepeatedKeysAreRefusedByTheParameterThatTakesThem) {
    // Each body raises this counter after its arguments are taken, so a refusal leaves it
    // unchanged.
    int bodies = 0;
    table.sync("two", [&bodies](Invocation& inv) {
        auto parent = inv.arg<std::string>("parentPath");
        auto name = inv.opt<std::string>("folderName");
        ++bodies;
        return Reply::value(parent + "/" + name.value_or("-"));
    });
    table.sync("record", [&bodies](Invocation& inv) {
        auto p = inv.arg<RecordPlayPayload>("payload");
        ++bodies;
        return Reply::value(p.song_path);
    });
    table.sync("range", [&bodies](Invocation& inv) {
        inv.arg<TimeRange>("timeRange");
        ++bodies;
        return Reply::null();
    });
    // The remaining fields of the payload, kept valid so that a repeated key is the only possible
    // reason for a refusal.
    const std::string play = R"("listenedMs":1,"durationMs":2,"title":"","artist":"","album":"")";
    struct {
        std::string command, args, reply;
    } cases[] = {
        {"two", R"({"parentPath":"/nonexistent","parentPath":"/tmp/x","folderName":"d"})",
         "\"invalid args `parentPath` for command `two`: duplicate field `parentPath`\""},
        {"two", R"({"parentPath":"/a","parentPath":"/a"})",
         "\"invalid args `parentPath` for command `two`: duplicate field `parentPath`\""},
        // Taken in order: the first key is whole, the second is repeated.
        {"two", R"({"folderName":"d","parentPath":"/a","folderName":null})",
         "\"invalid args `folderName` for command `two`: duplicate field `folderName`\""},
        {"two", R"({"parentPath":"/a","other":1,"other":2,"folderName":"d"})", "\"/a/d\""},
        // Keys compare after their escapes are undone.
        {"two", R"({"parentPath":"/a","parent\u0050ath":"/b"})",
         "\"invalid args `parentPath` for command `two`: duplicate field `parentPath`\""},
        {"record", R"({"payload":{"songPath":"a","songPath":"b",)" + play + "}}",
         "\"invalid args `payload` for command `record`: duplicate field `songPath`\""},
        {"record", R"({"payload":{"songPath":"a","extra":1,"extra":2,)" + play + "}}", "\"a\""},
        {"range", R"({"timeRange":{"type":"All","type":"Days7"}})",
         "\"invalid args `timeRange` for command `range`: duplicate field `type`\""},
    };
    int ran = 0;
    for (const auto& c : cases) {
        Reply r = call(c.command, c.args);
        EXPECT_EQ(r.json, c.reply) << c.args;
        if (r.ok) ++ran;
    }
    // Two of the cases succeed, the ones that repeat "other" and "extra", so both counters must
    // end at 2. A larger body count would mean that a refused call had run its body.
    EXPECT_EQ(bodies, ran);
}

// The text is judged when a parameter is taken. "none" takes none and so answers even to "not
// json", and the lone surrogate under "unread" does no harm because nothing asks for it. Asked for
// as "text", it is refused at byte 15: the escape fills bytes 9 to 14 of the input.
TEST_F(Frames, ArgumentsAreTakenFromTheReceivedText) {
    table.sync("echo", [](Invocation& inv) { return Reply::value(inv.arg<std::string>("text")); });
    table.sync("paths", [](Invocation& inv) { return Reply::value(inv.path_list_arg("paths")); });
    table.sync("none", [](Invocation&) { return Reply::value(true); });
    struct {
        std::string command, args, reply;
    } cases[] = {
        {"echo", "\xEF\xBB\xBF {\n\t\"text\" :\r \"a\\u00e9\\n\" } ", "\"aé\\n\""},
        {"echo", R"({"unread":[1,{"x":[null,"\ud800"]}],"text":"中"})", "\"中\""},
        {"echo", R"({"text":"\ud800"})",
         "\"invalid args `text` for command `echo`: invalid JSON: lone high surrogate at byte "
         "15\""},
        {"echo", R"("raw")",
         "\"invalid args `text` for command `echo`: invalid type: string \\\"raw\\\", expected a "
         "map of arguments\""},
        {"echo", "[1]",
         "\"invalid args `text` for command `echo`: invalid type: sequence, expected a map of "
         "arguments\""},
        {"echo", "{\"text\":1} x",
         "\"invalid args `text` for command `echo`: command arguments must be a JSON object, not a "
         "raw body\""},
        {"echo", "{\"text\":\"\xff\"}",
         "\"invalid args `text` for command `echo`: command arguments must be a JSON object, not a "
         "raw body\""},
        {"paths", R"({"paths":["/a", "/b"]})", R"(["/a","/b"])"},
        {"none", "not json", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).json, c.reply) << c.args;
}

// No string was registered with the host, so taking the state ends the command with a reply that
// names both the parameter and the command.
TEST_F(Frames, MissingStateNamesTheParameter) {
    table.sync("needs", [](Invocation& inv) {
        inv.state<std::string>("dbState");
        return Reply::null();
    });
    EXPECT_EQ(call("needs").json,
              "\"state not managed for field `dbState` on command `needs`; it must be registered "
              "before the command can run\"");
}

TEST_F(Frames, OverlappingJobsMayFinishOutOfOrder) {
    std::promise<void> release;
    // A shared future can be copied, so the handler can keep one and hand another to each job it
    // makes.
    auto gate = release.get_future().share();
    table.job("slow", [gate](Invocation&) {
        return Job([gate] {
            gate.wait();
            return Reply::value(1);
        });
    });
    table.job("fast", [](Invocation&) { return Job([] { return Reply::value(2); }); });
    std::promise<Reply> slow;
    CommandCall c;
    c.command = "slow";
    c.reply = [&slow](Reply r) { slow.set_value(std::move(r)); };
    run_command_frame(host.app, table, std::move(c));
    // The slow job is still waiting at the gate here. If jobs ran strictly one after another, this
    // call would never return.
    EXPECT_EQ(call("fast").json, "2");
    release.set_value();
    EXPECT_EQ(slow.get_future().get().json, "1");
}

// Queued jobs run one at a time in call order, and a command that leaves the main thread after
// them starts after them. A fault answers as a synchronous command's does.
TEST_F(Frames, QueuedJobsKeepTheCallOrder) {
    // The gate holds the first queued job until every other call has been made. Without it the
    // jobs could finish between the calls, and the order would prove nothing.
    std::promise<void> release;
    auto gate = release.get_future().share();
    // Jobs on other threads append to this text, so it sits behind a lock, and the closures share
    // its ownership.
    auto log = std::make_shared<Poisonable<std::string>>();
    const auto append = [log](const std::string& text) {
        log->with([&](std::string& l) { l += text + ";"; });
    };
    table.queued("first", [gate, append](Invocation&) {
        return Job([gate, append] {
            gate.wait();
            append("first");
            return Reply::null();
        });
    });
    table.queued("append", [append](Invocation& inv) {
        // The capture reads the argument in the handler, not in the job. That is why a wrong type
        // is answered while the queue is still held up.
        return Job([append, text = inv.arg<std::string>("x")] {
            append(text);
            return Reply::null();
        });
    });
    table.queued("fault", [](Invocation&) {
        return Job([]() -> Reply { throw std::runtime_error("boom"); });
    });
    // Returns the log as it stands when the reader runs, which reveals what had finished before
    // it.
    const auto read = [log] { return Reply::value(log->with([](std::string& l) { return l; })); };
    table.job("read_job", [read](Invocation&) { return Job(read); });
    table.async("read_task", [read](Invocation&) { return read(); });
    table.sync("s", [](Invocation&) { return Reply::value(1); });

    const auto start = [&](const std::string& name, const std::string& args = "{}") {
        // The callback shares ownership of the promise, since start() returns before the reply
        // comes.
        auto done = std::make_shared<std::promise<Reply>>();
        auto answer = done->get_future();
        CommandCall c;
        c.command = name;
        c.args = ArgumentBody::read(args).second;
        c.reply = [done](Reply r) { done->set_value(std::move(r)); };
        run_command_frame(host.app, table, std::move(c));
        return answer;
    };
    // The order of these calls is what the test measures. The refused append adds nothing to the
    // log, so both readers must see exactly first, x and y.
    auto first = start("first");
    auto x = start("append", R"({"x":"x"})");
    auto refused = start("append", R"({"x":1})");
    auto y = start("append", R"({"x":"y"})");
    auto job = start("read_job");
    auto task = start("read_task");
    auto fault = start("fault");
    // Refused at once, and the main thread's own commands still answer.
    EXPECT_EQ(refused.get().json,
              "\"invalid args `x` for command `append`: invalid type: integer `1`, expected a "
              "string\"");
    // The queue is blocked at this point, so an answer shows that synchronous commands do not wait
    // for it.
    EXPECT_EQ(call("s").json, "1");
    release.set_value();
    // Neither reader is a queued command itself, yet both have to wait for the queued jobs called
    // before them. An earlier start would give a shorter text.
    EXPECT_EQ(job.get().json, "\"first;x;y;\"");
    EXPECT_EQ(task.get().json, "\"first;x;y;\"");
    // The reply is the bare message, without the "panicked" wording that a fault in a plain job
    // gets.
    EXPECT_EQ(fault.get().json, "\"boom\"");
    EXPECT_EQ(first.get().json, "null");
}

TEST_F(Frames, LongComputationsLeaveTheWorkersToOtherCommands) {
    std::promise<void> release;
    auto gate = release.get_future().share();
    // Opens the gate however the test ends: the computations must finish for the pools to stop.
    struct Opener {
        // Declared after the promise, so it is destroyed first and the reference is still valid in
        // the destructor.
        std::promise<void>& p;
        ~Opener() {
            try {
                // On the normal path the gate is already open and a second set_value throws. The
                // exception is swallowed because one leaving a destructor would end the program.
                p.set_value();
            } catch (const std::future_error&) {
            }
        }
    } opener{release};
    // The step returns either a finished reply or a Job holding the long part, so the command
    // decides by its input: 3 answers directly, 100 goes to the job.
    table.async_compute("parse", [gate](Invocation& inv) -> AsyncStep {
        const auto n = inv.arg<std::uint32_t>("n");
        if (n < 10) return Reply::value(n);  // a short input answers in the task
        return Job([gate, n] {
            gate.wait();
            return Reply::value(n);
        });
    });
    table.async_compute("refused", [](Invocation& inv) -> AsyncStep {
        inv.arg<std::uint32_t>("n");
        return Reply::null();
    });
    table.async("small", [](Invocation&) { return Reply::value(1); });
    table.job("cover", [](Invocation&) { return Job([] { return Reply::value(2); }); });

    // Starts a call; its answer is to be awaited.
    const auto start = [&](const std::string& name, Json args) {
        auto done = std::make_shared<std::promise<Reply>>();
        auto answer = done->get_future();
        CommandCall c;
        c.command = name;
        c.args = ArgumentBody::read(args.dump()).second;
        c.reply = [done](Reply r) { done->set_value(std::move(r)); };
        run_command_frame(host.app, table, std::move(c));
        return answer;
    };
    // The reply's text; a call that gets none within a minute is stuck behind the others.
    const auto text_of = [](std::future<Reply> answer) -> std::string {
        // The time limit turns a starved call into a failed comparison instead of a test that
        // hangs.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return "no answer";
        return answer.get().json;
    };

    // More long computations than there are workers.
    const unsigned slow = 2 * std::max(2u, std::thread::hardware_concurrency()) + 2;
    std::vector<std::future<Reply>> long_answers;
    // Every n is at least 100, so all of these take the job path and block at the gate. The
    // distinct values let each answer be matched to its call.
    for (unsigned i = 0; i < slow; ++i) long_answers.push_back(start("parse", {{"n", 100 + i}}));
    // While every one of them waits, the others answer: a bare task, a job, a short input and
    // a refused argument.
    EXPECT_EQ(text_of(start("small", Json::object())), "1");
    EXPECT_EQ(text_of(start("cover", Json::object())), "2");
    EXPECT_EQ(text_of(start("parse", {{"n", 3}})), "3");
    EXPECT_EQ(text_of(start("refused", {{"n", -1}})),
              "\"invalid args `n` for command `refused`: invalid value: integer `-1`, expected "
              "u32\"");
    // Waiting for zero time just asks for the state. A timeout on every one proves that the short
    // commands answered while all the long ones were pending.
    for (auto& a : long_answers) {
        EXPECT_EQ(a.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    }
    release.set_value();
    for (unsigned i = 0; i < slow; ++i)
        EXPECT_EQ(text_of(std::move(long_answers[i])), std::to_string(100 + i));
}

// Six threads compete for two permits, and peak records the largest number seen holding one at the
// same moment.
TEST(SemaphoreTest, AtMostTwoHoldersAtOnce) {
    Semaphore sem(2);
    std::atomic<int> running{0}, peak{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            // The permit lasts until the end of the lambda, so running is lowered before the
            // permit goes back and never counts a thread that has already given it up.
            auto permit = sem.acquire();
            int now = ++running;
            int seen = peak.load();
            // Raises peak to now unless it is already as high. A failed exchange reloads seen, so
            // a thread with now = 1 stops once another has stored 2.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            // Holding the permit for a while makes the holders overlap. Otherwise the threads
            // might run one by one and peak would stay at 1.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --running;
        });
    }
    for (auto& t : threads) t.join();
    // An exact 2 rules out both a third holder and a semaphore that lets just one thread in.
    EXPECT_EQ(peak.load(), 2);
    EXPECT_EQ(sem.available(), 2);
}

}  // namespace
}  // namespace tavro

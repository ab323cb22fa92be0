#pragma once
// The named commands and their frames: synchronous (on the main thread), asynchronous
// (in a task on the runtime), asynchronous with a long computation to follow (on the runtime's
// compute pool), blocking jobs (on the runtime's blocking pool) and queued jobs (on the
// blocking pool too, one at a time in call order).
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "host/invocation.h"

namespace tavro {

enum class CommandKind { Sync, Async, AsyncCompute, Job, Queued };

using Job = std::function<Reply()>;

// What an asynchronous body gives when its cost depends on what it reads: the reply, or the
// computation that makes it, which then runs on the compute pool.
using AsyncStep = std::variant<Reply, Job>;

struct CommandEntry {
    std::string name;
    CommandKind kind;
    // Sync and Async: takes the parameters and runs the body.
    std::function<Reply(Invocation&)> run;
    // Job: takes the parameters in the task and returns the job that does the work. Queued:
    // the same, on the main thread.
    std::function<Job(Invocation&)> make_job;
    // AsyncCompute: runs the body in the task.
    std::function<AsyncStep(Invocation&)> step = nullptr;
};

class CommandTable {
  public:
    void sync(std::string name, std::function<Reply(Invocation&)> run);
    void async(std::string name, std::function<Reply(Invocation&)> run);
    void async_compute(std::string name, std::function<AsyncStep(Invocation&)> step);
    void job(std::string name, std::function<Job(Invocation&)> make_job);
    // For the short commands that take the database: their arguments are read at once, their
    // jobs run one at a time in call order, and every later command that leaves the main
    // thread starts after them, so it sees what they wrote.
    void queued(std::string name, std::function<Job(Invocation&)> make_job);

    const CommandEntry* find(std::string_view name) const;
    std::vector<std::string> names() const;
    size_t size() const { return entries_.size(); }

  private:
    void add(CommandEntry entry);
    std::vector<CommandEntry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// Runs the call's frame. Returns false (without replying) for an unknown name. Must be
// called on the main thread: synchronous commands run inside it.
bool run_command_frame(App& app, const CommandTable& table, CommandCall call);

// The text for a blocking job that stopped on a fault.
std::string failed_job_text(std::uint64_t job_id, std::string_view what);

// Runs a body, turning a CommandError into the error reply.
Reply guarded(const std::function<Reply()>& body);

}  // namespace tavro

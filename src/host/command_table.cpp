/*
 * Keeps commands by name and runs a call in the way its kind asks for. run_command_frame finds the
 * entry, puts the call in a shared Invocation, and then replies in place, posts a job to the
 * serial database queue, or has that queue start the work on the runtime. Lambdas share the
 * Invocation, so it lives until its work is done. They also keep a bare pointer to the entry, so
 * the table must outlive them and must not grow while they are pending.
 */
#include "host/command_table.h"

#include <stdexcept>

#include "host/serial_jobs.h"

namespace tavro {

void CommandTable::add(CommandEntry entry) {
    if (index_.count(entry.name)) throw std::logic_error("command registered twice: " + entry.name);
    // The size before the push is the new entry's index, so the first gets 0. The name is copied
    // here, before the entry is moved away.
    index_[entry.name] = entries_.size();
    entries_.push_back(std::move(entry));
}

void CommandTable::sync(std::string name, std::function<Reply(Invocation&)> run) {
    add({std::move(name), CommandKind::Sync, std::move(run), nullptr});
}

void CommandTable::async(std::string name, std::function<Reply(Invocation&)> run) {
    add({std::move(name), CommandKind::Async, std::move(run), nullptr});
}

void CommandTable::async_compute(std::string name, std::function<AsyncStep(Invocation&)> step) {
    add({std::move(name), CommandKind::AsyncCompute, nullptr, nullptr, std::move(step)});
}

void CommandTable::job(std::string name, std::function<Job(Invocation&)> make_job) {
    add({std::move(name), CommandKind::Job, nullptr, std::move(make_job)});
}

void CommandTable::queued(std::string name, std::function<Job(Invocation&)> make_job) {
    add({std::move(name), CommandKind::Queued, nullptr, std::move(make_job)});
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    // The pointer leads into a vector: a later add can reallocate it and leave the pointer
    // dangling.
    return it == index_.end() ? nullptr : &entries_[it->second];
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& s : entries_) out.push_back(s.name);
    return out;
}

std::string failed_job_text(std::uint64_t job_id, std::string_view what) {
    if (what.empty()) return fmt::format("task {} panicked", job_id);
    return fmt::format("task {} panicked with message \"{}\"", job_id, what);
}

// Catches just the two command error types. Other exceptions pass through, so the caller picks
// their text: run_guarded_fault replies with what(), while a blocking job wraps it with its task
// id.
Reply guarded(const std::function<Reply()>& body) {
    try {
        return body();
    } catch (const CommandErrorValue& e) {
        return Reply{false, e.json()};
    } catch (const CommandError& e) {
        return Reply::error(e.what());
    }
}

namespace {

Reply run_guarded_fault(const std::function<Reply()>& body) {
    try {
        return guarded(body);
    } catch (const std::exception& e) {
        return Reply::error(e.what());
    } catch (...) {
        return Reply::error("command failed");
    }
}

// The body's step; a failure is its error reply.
AsyncStep run_guarded_step(const CommandEntry& entry, Invocation& inv) {
    AsyncStep step;
    // Reply::null() only signals success here, since the real result is left in step. A failure
    // goes back as the Reply alternative of AsyncStep.
    Reply failure = run_guarded_fault([&] {
        step = entry.step(inv);
        return Reply::null();
    });
    if (!failure.ok) return failure;
    return step;
}

// The app's queue of the commands that take the database for the main thread, made with the
// first of them.
SerialJobs& database_queue(App& app) {
    // Looks for an existing queue first, since two queues would not keep call order between them.
    // The check and the creation take no lock, which relies on the calls coming from the main
    // thread.
    if (auto queue = app.state().try_get<SerialJobs>()) return *queue;
    app.state().manage(std::make_shared<SerialJobs>(app.runtime()));
    return *app.state().try_get<SerialJobs>();
}

// Starts the frame of a command that leaves the main thread.
void start_off_main(App& app, const CommandEntry* entry, std::shared_ptr<Invocation> inv) {
    switch (entry->kind) {
        case CommandKind::Async:
            app.runtime().spawn(
                [entry, inv] { inv->reply(run_guarded_fault([&] { return entry->run(*inv); })); });
            break;
        case CommandKind::AsyncCompute:
            app.runtime().spawn([entry, inv, &app] {
                AsyncStep step = run_guarded_step(*entry, *inv);
                // A body that already has its answer replies from this task; otherwise its Job
                // moves to the compute pool, so the long part does not occupy the task.
                if (auto* reply = std::get_if<Reply>(&step)) {
                    inv->reply(std::move(*reply));
                    return;
                }
                app.runtime().spawn_compute([inv, job = std::move(std::get<Job>(step))] {
                    inv->reply(run_guarded_fault(job));
                });
            });
            break;
        case CommandKind::Job:
            app.runtime().spawn([entry, inv, &app] {
                Job job;
                // The arguments are taken in this task and only a finished job goes on, so a
                // refused argument never reaches the blocking pool.
                try {
                    job = entry->make_job(*inv);
                } catch (const CommandError& e) {
                    inv->reply(Reply::error(e.what()));
                    return;
                } catch (const std::exception& e) {
                    inv->reply(Reply::error(e.what()));
                    return;
                }
                app.runtime().spawn_blocking([inv, job = std::move(job)](std::uint64_t id) {
                    Reply r;
                    try {
                        r = guarded(job);
                    } catch (const std::exception& e) {
                        r = Reply::error(failed_job_text(id, e.what()));
                    } catch (...) {
                        r = Reply::error(failed_job_text(id, ""));
                    }
                    inv->reply(std::move(r));
                });
            });
            break;
        // run_command_frame handles these two kinds itself, so they start nothing here.
        case CommandKind::Sync:
        case CommandKind::Queued:
            break;
    }
}

}  // namespace

bool run_command_frame(App& app, const CommandTable& table, CommandCall call) {
    const CommandEntry* entry = table.find(call.command);
    if (!entry) return false;
    auto inv = std::make_shared<Invocation>(app, std::move(call));
    switch (entry->kind) {
        case CommandKind::Sync:
            inv->reply(run_guarded_fault([&] { return entry->run(*inv); }));
            break;
        case CommandKind::Queued: {
            // Read like a synchronous command's, so a refused argument answers the same way.
            Job job;
            Reply refused = run_guarded_fault([&] {
                job = entry->make_job(*inv);
                return Reply::null();
            });
            if (!refused.ok) {
                inv->reply(std::move(refused));
                break;
            }
            database_queue(app).post(
                [inv, job = std::move(job)] { inv->reply(run_guarded_fault(job)); });
            break;
        }
        default:
            database_queue(app).after_queued(
                [&app, entry, inv] { start_off_main(app, entry, inv); });
            break;
    }
    return true;
}

}  // namespace tavro

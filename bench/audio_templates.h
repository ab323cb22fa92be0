// The audio fixture files the benchmarks copy from, made by the tests' own generator.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace tavro::bench {

// Runs the fixture generator into `dir` (its output goes to /dev/null); true when it succeeded.
inline bool make_audio_templates(const std::filesystem::path& dir) {
    const std::filesystem::path script =
        std::filesystem::path(TAVRO_SOURCE_DIR) / "tests/fixtures/make_audio_fixtures.py";
    std::string py = "/usr/bin/python3", s = script.string(), d = dir.string();
    char* argv[] = {py.data(), s.data(), d.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, py.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tavro::bench

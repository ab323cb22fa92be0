#pragma once
// Paths handed to the program (launch arguments, a second start) until the front end takes them.
#include <optional>
#include <string>
#include <vector>

#include "base/poison.h"

namespace tavro {

class App;

struct PendingOpenPaths {
    Poisonable<std::vector<std::string>> paths;
};

// Trims, normalises, keeps existing paths and skips duplicates. The program path is not among
// the arguments: callers drop it by its position, as another copy or an upgraded binary has a
// path of its own.
std::vector<std::string> collect_open_paths(const std::vector<std::string>& args);

void push_pending_open_paths(App& app, const std::vector<std::string>& paths);

// The running executable's path, when the system reports it.
std::optional<std::string> current_executable_path();

}  // namespace tavro

// The benchmarks' work folder: the one named on the command line (kept), or a new one under
// /tmp (removed after), and fresh copies of a seeded library inside it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database/database.h"

namespace tavro::bench {

struct WorkFolder {
    std::filesystem::path path;
    bool remove = false;
};

// `pattern` is a mkdtemp pattern such as "/tmp/tavro-bench-x-XXXXXX".
inline WorkFolder open_work_folder(int argc, char** argv, const char* pattern) {
    if (argc > 1) {
        std::filesystem::path path = argv[1];
        std::filesystem::create_directories(path);
        return {path, false};
    }
    std::string name = pattern;
    return {mkdtemp(name.data()), true};
}

// The library database of `seeded` copied into a fresh `dir`, opened.
inline std::shared_ptr<DbState> fresh_library_copy(const std::filesystem::path& seeded,
                                                   const std::filesystem::path& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(seeded / "library.db", dir / "library.db");
    return init_database(dir);
}

}  // namespace tavro::bench

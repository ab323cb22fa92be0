#pragma once
// A library database plus scratch folders for moving files: one beside the database and one
// on another file system (/dev/shm, a tmpfs here) when the machine has it.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../library_db_fixture.h"

namespace tavro::testing_support {

class FilesFixture : public LibraryDb {
  protected:
    void SetUp() override {
        LibraryDb::SetUp();
        char tmpl[] = "/dev/shm/tavro-files-XXXXXX";
        if (char* made = ::mkdtemp(tmpl)) {
            other_fs = fs::canonical(made);
            struct stat a {
            }, b{};
            if (::stat(root.c_str(), &a) != 0 || ::stat(other_fs.c_str(), &b) != 0 ||
                a.st_dev == b.st_dev) {
                fs::remove_all(other_fs);
                other_fs.clear();
            }
        }
    }
    void TearDown() override {
        if (!other_fs.empty()) fs::remove_all(other_fs);
        LibraryDb::TearDown();
    }

    static std::string write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool there(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0;
    }
    std::string at(const std::string& rel) const { return (root / rel).string(); }

    fs::path other_fs;  // empty when no second file system is at hand
};

}  // namespace tavro::testing_support

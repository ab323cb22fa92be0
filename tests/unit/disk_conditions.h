#pragma once
// Real desktop conditions for tests of file writes: a scratch folder, a small file system that
// fills up, and a user who may not create files in a folder. The last two need root here;
// tests skip without it.
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::testing_support {

// A fresh folder under /tmp for each test, with the file helpers these tests share.
class ScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-scratch-XXXXXX";
        dir = std::filesystem::path(::mkdtemp(tmpl));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static void put(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in a folder, sorted.
    static std::vector<std::string> names(const std::filesystem::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            out.push_back(e.path().filename());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::filesystem::path dir;
};

// A tmpfs of `bytes` (whole pages) on a fresh folder, unmounted and removed at the end.
class SmallDisk {
  public:
    explicit SmallDisk(std::uint64_t bytes) {
        char tmpl[] = "/tmp/tavro-small-disk-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir_ = tmpl;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
    bool mounted_ = false;
};

// The unprivileged account the tests act as, when the tests run as root.
inline bool nobody_ids(uid_t& uid, gid_t& gid) {
    const passwd* pw = ::getpwnam("nobody");
    if (!pw || ::geteuid() != 0) return false;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return true;
}

// Runs `body` in a child process as `uid`/`gid` and answers what it returned (-1 when the
// child could not change user or ended otherwise).
inline int run_as(uid_t uid, gid_t gid, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(255);
        }
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace tavro::testing_support

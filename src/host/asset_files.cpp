#include "host/asset_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/mime.h"

namespace tavro {

namespace {
constexpr off_t kMaxAsset = 256 * 1024 * 1024;
}

std::optional<AssetFile> read_asset_file(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxAsset) {
        ::close(fd);
        return std::nullopt;
    }
    AssetFile a;
    a.body.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < a.body.size()) {
        ssize_t r = ::read(fd, a.body.data() + got, a.body.size() - got);
        if (r <= 0) break;
        got += size_t(r);
    }
    ::close(fd);
    a.body.resize(got);
    a.mime = mime_type_for(path);
    return a;
}

}  // namespace tavro

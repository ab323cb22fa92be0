/*
 * Presents a file with some ranges replaced as one run of bytes. The constructor lays out pieces
 * in view order, each from the file or from a cut, and read_at finds the first piece by binary
 * search and walks on. The descriptor is used but not closed here.
 */
#include "base/file_view.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavro {

FileView::FileView(int fd, std::uint64_t file_size, std::vector<FileCut> cuts)
    : fd_(fd), cuts_(std::move(cuts)) {
    std::uint64_t file_at = 0;
    auto add = [&](std::uint64_t length, std::uint64_t from, int cut) {
        // Empty pieces are left out, so view_at strictly increases, as the search needs.
        if (length == 0) return;
        pieces_.push_back(Piece{size_, length, from, cut});
        size_ += length;
    };
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
        const FileCut& c = cuts_[i];
        // For a 100-byte file with 30 bytes at 20 replaced by 4, the pieces start at view offsets
        // 0, 20 and 24, and the size is 74. Cuts out of order would make this unsigned subtraction
        // wrap.
        add(c.at - file_at, file_at, -1);
        add(c.bytes.size(), 0, static_cast<int>(i));
        file_at = c.at + c.length;
    }
    add(file_size - file_at, file_at, -1);
}

std::size_t FileView::read_at(std::uint64_t at, char* out, std::size_t n) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                               [](std::uint64_t v, const Piece& p) { return v < p.view_at; });
    if (it == pieces_.begin()) return 0;
    --it;
    std::size_t done = 0;
    for (; it != pieces_.end() && done < n; ++it) {
        // In that view, 5 bytes at 22 are the cut's last 2 and then 3 from file offset 50.
        const std::uint64_t from = at + done - it->view_at;
        if (from >= it->length) continue;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(it->length - from, n - done));
        if (it->cut >= 0) {
            std::memcpy(out + done, cuts_[static_cast<std::size_t>(it->cut)].bytes.data() + from,
                        take);
            done += take;
            continue;
        }
        std::size_t got = 0;
        while (got < take) {
            ssize_t r = ::pread(fd_, out + done + got, take - got,
                                static_cast<off_t>(it->file_at + from + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return done + got;
            got += static_cast<std::size_t>(r);
        }
        done += take;
    }
    return done;
}

}  // namespace tavro

/*
 * Serves exact-length reads from a file or a memory block, plus two helpers that read or skip a
 * chunk of declared size. FileSource keeps its own position and reads with pread; seek only
 * records the new place, and the next read_exact decides from it how much to fetch. The chunk
 * helpers compare the declared size with the source before they allocate or move.
 */
#include "music/tags/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/regular_file.h"
#include "music/tags/large_reads.h"

namespace tavro::tags {

std::unique_ptr<FileSource> FileSource::open(const std::string& path) {
    OpenedFile file = open_regular_file(path);
    if (!file) return nullptr;
    return std::unique_ptr<FileSource>(new FileSource(std::move(file.fd), file.size));
}

ReadStatus FileSource::read_exact(char* out, std::size_t n) {
    while (n) {
        // A request may be served in parts: with 100 bytes left in the buffer and 300 wanted, 100
        // are copied here and the next pass refills the buffer for the other 200.
        if (pos_ >= buffer_at_ && pos_ < buffer_at_ + buffer_len_) {
            const std::size_t from = static_cast<std::size_t>(pos_ - buffer_at_);
            const std::size_t take = std::min(n, buffer_len_ - from);
            std::memcpy(out, buffer_ + from, take);
            out += take, n -= take, pos_ += take;
            continue;
        }
        // Large reads go straight to the caller's memory.
        const bool direct = n >= sizeof buffer_;
        char* into = direct ? out : buffer_;
        const std::size_t want = direct ? n : sought_ ? 1024 : sizeof buffer_;
        ssize_t got;
        do {
            got = ::pread(fd_.get(), into, want, static_cast<off_t>(pos_));
        } while (got < 0 && errno == EINTR);
        if (got < 0) return ReadStatus::Error;
        if (got == 0) return ReadStatus::End;
        // Only the first fetch after a seek is short; a run of reads from there goes back to full
        // buffers.
        sought_ = false;
        if (direct) {
            const auto g = static_cast<std::size_t>(got);
            out += g, n -= g, pos_ += g;
        } else {
            buffer_at_ = pos_;
            buffer_len_ = static_cast<std::size_t>(got);
        }
    }
    return ReadStatus::Ok;
}

bool FileSource::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    pos_ = offset;
    sought_ = !(pos_ >= buffer_at_ && pos_ < buffer_at_ + buffer_len_);
    return true;
}

ReadStatus MemorySource::read_exact(char* out, std::size_t n) {
    // seek accepts an offset past the end, so the subtraction is guarded and such a position has
    // nothing left.
    std::uint64_t left = pos_ < data_.size() ? data_.size() - pos_ : 0;
    std::size_t take = n < left ? n : static_cast<std::size_t>(left);
    if (take) std::memcpy(out, data_.data() + pos_, take);
    pos_ += take;
    return take == n ? ReadStatus::Ok : ReadStatus::End;
}

bool MemorySource::seek(std::uint64_t offset) {
    pos_ = offset;
    return true;
}

std::optional<std::string> read_chunk_bytes(ByteSource& src, std::uint64_t n) {
    // The declared size is only believed as far as the source reaches.
    if (src.position() > src.size() || n > src.size() - src.position()) return std::nullopt;
    note_tag_read(n);
    std::string out(static_cast<std::size_t>(n), '\0');
    if (n && src.read_exact(out.data(), out.size()) != ReadStatus::Ok) return std::nullopt;
    return out;
}

bool skip_chunk_bytes(ByteSource& src, std::uint64_t n) {
    // Subtracting from the size, not adding to the position, keeps a huge n from wrapping round
    // and passing the check.
    if (src.position() > src.size() || n > src.size() - src.position()) return false;
    return src.seek(src.position() + n);
}

}  // namespace tavro::tags

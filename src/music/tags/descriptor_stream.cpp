/*
 * Gives TagLib a read-only stream over an open descriptor or, when one is given, over a FileView.
 * readBlock cuts each request to the file's length, then reads large blocks directly and serves
 * small ones from a window that it refills when the block lies outside it. Both paths go through
 * read_at, and pos_ advances only by the bytes obtained.
 */
#include "music/tags/descriptor_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "music/tags/large_reads.h"

namespace tavro::tags {

DescriptorStream::DescriptorStream(int fd, std::string name, const FileView* view)
    : fd_(fd), name_(std::move(name)), view_(view) {}

long DescriptorStream::read_at(long at, char* out, long n) const {
    if (view_) {
        return static_cast<long>(
            view_->read_at(static_cast<std::uint64_t>(at), out, static_cast<std::size_t>(n)));
    }
    long got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd_, out + got, static_cast<size_t>(n - got), at + got);
        if (r < 0 && errno == EINTR) continue;
        // An error and the end of the file both stop the loop, so callers see only a shorter
        // count.
        if (r <= 0) break;
        got += r;
    }
    return got;
}

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length) {
    if (length == 0 || pos_ < 0) return TagLib::ByteVector();
    // Never more than the file holds, so a bogus length reserves nothing.
    long size = this->length();
    if (pos_ >= size) return TagLib::ByteVector();
    unsigned long left = static_cast<unsigned long>(size - pos_);
    if (length > left) length = left;
    const long n = static_cast<long>(length);
    note_tag_read(length);
    const long window_end = window_at_ + static_cast<long>(window_.size());
    if (n > kWindow / 2) {
        // Large blocks (pictures, audio scans) are read directly.
        TagLib::ByteVector out(static_cast<unsigned int>(n), '\0');
        long got = read_at(pos_, out.data(), n);
        out.resize(static_cast<unsigned int>(got));
        pos_ += got;
        return out;
    }
    // Moving back to 100000 for 10 bytes from a window at 105000, the new window starts at 100010
    // - 16384 = 83626, so further steps back are already in memory.
    if (pos_ < window_at_ || pos_ + n > window_end) {
        // Walking backwards, the window ends at this block; otherwise it starts there.
        long at = pos_ < window_at_ && !window_.empty() ? std::max(0L, pos_ + n - kWindow) : pos_;
        long want = std::min(kWindow, size - at);
        window_.resize(static_cast<std::size_t>(want));
        window_.resize(static_cast<std::size_t>(read_at(at, window_.data(), want)));
        window_at_ = at;
    }
    const long from = pos_ - window_at_;
    // The window can be shorter than planned after a short read, so the block is cut to what it
    // holds.
    const long got = std::clamp(static_cast<long>(window_.size()) - from, 0L, n);
    TagLib::ByteVector out(window_.data() + from, static_cast<unsigned int>(got));
    pos_ += got;
    return out;
}

void DescriptorStream::seek(long offset, Position p) {
    long base = p == Beginning ? 0 : p == Current ? pos_ : length();
    // As with fseek, a place before the start leaves the position where it was.
    if (base + offset >= 0) pos_ = base + offset;
}

long DescriptorStream::length() {
    if (length_ < 0 && view_) length_ = static_cast<long>(view_->size());
    // Still negative means not yet known. A failed fstat is stored as 0, after which readBlock
    // returns empty blocks.
    if (length_ < 0) {
        struct stat st {};
        length_ = ::fstat(fd_, &st) == 0 ? static_cast<long>(st.st_size) : 0;
    }
    return length_;
}

}  // namespace tavro::tags

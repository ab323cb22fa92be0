/*
 * Two descriptors share one position, pos_, and one length, length_. The first writeBlock, insert
 * or truncate goes through copy_with, which fills the new file from the song with that change in
 * place and sets copied_. From then on read_fd() points reads at the new file, and edits change it
 * in place through write_at and move_tail. The first error stays in error_ and makes later edits
 * return at once. TagLib's write calls return nothing, so the caller has to look at error() when
 * the edit is over.
 */
#include "music/tags/replacement_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_copy.h"

namespace tavro::tags {

namespace {
constexpr std::size_t kMoveChunk = 1 << 20;
}

// Both descriptors are borrowed: nothing here closes them, so they must stay open for as long as
// the stream is used.
ReplacementStream::ReplacementStream(int song_fd, std::uint64_t song_size, int new_fd,
                                     std::string name)
    : song_fd_(song_fd), new_fd_(new_fd), name_(std::move(name)), length_(song_size) {}

// Answers false so that a caller can record the error and leave in one statement.
bool ReplacementStream::failed(int err) {
    if (!error_) error_ = std::error_code(err, std::generic_category());
    return false;
}

TagLib::ByteVector ReplacementStream::readBlock(unsigned long length) {
    if (length == 0 || pos_ < 0 || static_cast<std::uint64_t>(pos_) >= length_) return {};
    // Never more than the file holds, so a bogus length reserves nothing.
    length = std::min<unsigned long>(length, length_ - static_cast<std::uint64_t>(pos_));
    TagLib::ByteVector out(static_cast<unsigned int>(length), '\0');
    unsigned long got = 0;
    while (got < length) {
        // pread takes its own offset, so the descriptor's file position plays no part and pos_
        // alone counts. A short read goes round again for the rest; 0 is the end of the file, and
        // the block is then cut to what arrived.
        ssize_t n = ::pread(read_fd(), out.data() + got, length - got, pos_ + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed(errno);
        if (n <= 0) break;
        got += static_cast<unsigned long>(n);
    }
    out.resize(static_cast<unsigned int>(got));
    pos_ += static_cast<long>(got);
    return out;
}

// pwrite may take only part of the data, hence the loop. A result of 0 becomes EIO, as retrying it
// could go on forever. length_ can only grow here; whoever shrinks the file must set it.
bool ReplacementStream::write_at(std::uint64_t at, const char* data, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        ssize_t put = ::pwrite(new_fd_, data + done, n - done, static_cast<off_t>(at + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return failed(errno);
        if (put == 0) return failed(EIO);
        done += static_cast<std::size_t>(put);
    }
    length_ = std::max<std::uint64_t>(length_, at + n);
    return true;
}

bool ReplacementStream::copy_with(std::uint64_t at, std::uint64_t replace,
                                  const TagLib::ByteVector& data) {
    const std::uint64_t size = length_;
    at = std::min(at, size);
    // Needs the clamped `at`: size - at is unsigned and would wrap for a place past the end.
    replace = std::min(replace, size - at);
    std::error_code ec;
    if (replace == data.size()) {
        // Same length: a clone of the song (shared blocks where the file system can) and the
        // bytes written over it.
        ec = clone_or_copy_file(song_fd_, new_fd_, size);
    } else {
        // With a size of 1000, at 0, replace 100 and 150 new bytes, nothing is copied before the
        // gap, the 900 bytes from 100 on go to 150, and the length becomes 1050. write_at then
        // fills the gap.
        ec = copy_file_bytes(song_fd_, 0, new_fd_, 0, at);
        const std::uint64_t rest = size - at - replace;
        if (!ec) ec = copy_file_bytes(song_fd_, at + replace, new_fd_, at + data.size(), rest);
    }
    // Set even when the copy failed, so that changed() is true and no second copy is tried.
    copied_ = true;
    if (ec) return failed(ec.value());
    length_ = size - replace + data.size();
    if (::ftruncate(new_fd_, static_cast<off_t>(length_)) != 0) return failed(errno);
    return write_at(at, data.data(), data.size());
}

bool ReplacementStream::move_tail(std::uint64_t from, std::uint64_t to) {
    if (from == to || from >= length_) return true;
    const std::uint64_t n = length_ - from;
    buffer_.resize(kMoveChunk);
    auto move = [&](std::uint64_t offset, std::size_t count) {
        for (std::size_t got = 0; got < count;) {
            ssize_t r = ::pread(new_fd_, buffer_.data() + got, count - got,
                                static_cast<off_t>(from + offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return failed(errno);
            if (r == 0) return failed(EIO);
            got += static_cast<std::size_t>(r);
        }
        return write_at(to + offset, buffer_.data(), count);
    };
    if (to > from) {
        // Growing: from the end backwards, so no byte is overwritten before it has moved.
        for (std::uint64_t left = n; left > 0;) {
            std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kMoveChunk));
            left -= count;
            if (!move(left, count)) return false;
        }
        return true;
    }
    // Shrinking: from the front forwards, since each target lies before its source and covers only
    // bytes already moved.
    for (std::uint64_t done = 0; done < n;) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, kMoveChunk));
        if (!move(done, count)) return false;
        done += count;
    }
    // write_at never lowers length_, so the shorter length is set by hand before the leftover end
    // is cut off.
    length_ = to + n;
    if (::ftruncate(new_fd_, static_cast<off_t>(length_)) != 0) return failed(errno);
    return true;
}

void ReplacementStream::writeBlock(const TagLib::ByteVector& data) {
    if (error_ || pos_ < 0) return;
    const auto at = static_cast<std::uint64_t>(pos_);
    if (!copied_) {
        // The part of the write that falls on existing bytes. Writing 30 bytes at 990 of 1000
        // replaces 10 and adds 20, so the new length is 1020.
        const std::uint64_t inside =
            at < length_ ? std::min<std::uint64_t>(data.size(), length_ - at) : 0;
        if (!copy_with(at, inside, data)) return;
    } else if (!write_at(at, data.data(), data.size())) {
        return;
    }
    pos_ += static_cast<long>(data.size());
}

void ReplacementStream::insert(const TagLib::ByteVector& data, unsigned long start,
                               unsigned long replace) {
    if (error_) return;
    if (!copied_) {
        if (copy_with(start, replace, data)) pos_ = static_cast<long>(start + data.size());
        return;
    }
    start = std::min<unsigned long>(start, length_);
    replace = std::min<unsigned long>(replace, length_ - start);
    // The tail has to move before the data is written, or data longer than the replaced range
    // would overwrite bytes not yet moved.
    if (!move_tail(start + replace, start + data.size())) return;
    if (write_at(start, data.data(), data.size())) pos_ = static_cast<long>(start + data.size());
}

void ReplacementStream::removeBlock(unsigned long start, unsigned long length) {
    insert(TagLib::ByteVector(), start, length);
}

void ReplacementStream::seek(long offset, Position p) {
    long base = p == Beginning ? 0 : p == Current ? pos_ : static_cast<long>(length_);
    // As with fseek, a place before the start leaves the position where it was.
    if (base + offset >= 0) pos_ = base + offset;
}

void ReplacementStream::truncate(long length) {
    if (error_ || length < 0) return;
    const auto want = static_cast<std::uint64_t>(length);
    if (!copied_) {
        // Replacing everything from the cut to the end with nothing copies only the part that
        // stays. A length beyond the end copies the whole song, and ftruncate below extends it.
        if (!copy_with(std::min(want, length_), length_, TagLib::ByteVector())) return;
    }
    if (::ftruncate(new_fd_, length) != 0) {
        failed(errno);
        return;
    }
    length_ = want;
}

}  // namespace tavro::tags

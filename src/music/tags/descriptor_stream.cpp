#include "music/tags/descriptor_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavro::tags {

DescriptorStream::DescriptorStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length) {
    if (length == 0 || pos_ < 0) return TagLib::ByteVector();
    // Never more than the file holds, so a bogus length reserves nothing.
    long size = this->length();
    if (pos_ >= size) return TagLib::ByteVector();
    unsigned long left = static_cast<unsigned long>(size - pos_);
    if (length > left) length = left;
    TagLib::ByteVector out(static_cast<unsigned int>(length), '\0');
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd_, out.data() + got, length - got, pos_ + static_cast<long>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(static_cast<unsigned int>(got));
    pos_ += static_cast<long>(got);
    return out;
}

void DescriptorStream::seek(long offset, Position p) {
    long base = p == Beginning ? 0 : p == Current ? pos_ : length();
    // As with fseek, a place before the start leaves the position where it was.
    if (base + offset >= 0) pos_ = base + offset;
}

long DescriptorStream::length() {
    if (length_ < 0) {
        struct stat st {};
        length_ = ::fstat(fd_, &st) == 0 ? static_cast<long>(st.st_size) : 0;
    }
    return length_;
}

}  // namespace tavro::tags

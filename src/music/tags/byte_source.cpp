#include "music/tags/byte_source.h"

#include <cstring>

#include "base/regular_file.h"
#include "music/tags/large_reads.h"

namespace tavro::tags {

std::unique_ptr<FileSource> FileSource::open(const std::string& path) {
    OpenedFile file = open_regular_file(path);
    if (!file) return nullptr;
    std::FILE* f = fdopen(file.fd.get(), "rb");
    if (!f) return nullptr;
    file.fd.release();
    return std::unique_ptr<FileSource>(new FileSource(f, file.size));
}

FileSource::FileSource(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {
    std::setvbuf(f_, buffer_, _IOFBF, sizeof buffer_);
}

FileSource::~FileSource() {
    std::fclose(f_);
}

ReadStatus FileSource::read_exact(char* out, std::size_t n) {
    std::size_t got = std::fread(out, 1, n, f_);
    pos_ += got;
    if (got == n) return ReadStatus::Ok;
    return std::ferror(f_) ? ReadStatus::Error : ReadStatus::End;
}

bool FileSource::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    pos_ = offset;
    return true;
}

ReadStatus MemorySource::read_exact(char* out, std::size_t n) {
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
    if (src.position() > src.size() || n > src.size() - src.position()) return false;
    return src.seek(src.position() + n);
}

}  // namespace tavro::tags

#pragma once
// Copies between open files inside the kernel where it can: a shared-block clone where the file
// system offers one, else copy_file_range, else reads and writes through a buffer.
#include <cstdint>
#include <system_error>

namespace tavro {

// The first `size` bytes of `from` into the empty file `to`.
std::error_code clone_or_copy_file(int from, int to, std::uint64_t size);

// Bytes [from_at, from_at + n) of `from` to `to` at `to_at`. ENODATA when `from` ends first.
std::error_code copy_file_bytes(int from, std::uint64_t from_at, int to, std::uint64_t to_at,
                                std::uint64_t n);

}  // namespace tavro

/*
 * Makes, checks and keeps the host name of this instance. A kept name is used again only if it
 * passes the same check that a new one is built to satisfy; otherwise a new name is made and
 * written in its place.
 */
#include "host/bridge_address.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "base/atomic_file.h"
#include "base/regular_file.h"

namespace tavro {

namespace {
constexpr std::string_view kPrefix = "tavro-";
constexpr std::string_view kSuffix = ".localhost";
}  // namespace

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
        throw std::runtime_error("no random source");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        // High half first, so the byte 0x3f becomes "3f".
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

bool is_bridge_host_name(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    std::string_view label = name.substr(kPrefix.size());
    // The prefix holds no dot and so cannot overlap the suffix: what is left is at least as long
    // as the suffix removed here.
    label.remove_suffix(kSuffix.size());
    if (label.size() != 32) return false;
    for (char c : label) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string load_or_make_bridge_host_name(const std::filesystem::path& data_dir) {
    auto record = data_dir / "headless-host";
    FileBytes kept = read_regular_file(record.string(), 256);
    if (kept) {
        std::string_view text = kept.bytes;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        if (is_bridge_host_name(text)) return std::string(text);
    }
    // 16 random bytes give the 32 digits that is_bridge_host_name asks for, so the name is
    // accepted when read back.
    std::string name = std::string(kPrefix) + random_hex(16) + std::string(kSuffix);
    (void)write_file_atomically(name + "\n", record);
    return name;
}

}  // namespace tavro

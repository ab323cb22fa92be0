// Feeds arbitrary bytes to the statistics file's reader. Whatever valid UTF-8 it accepts must
// write back to a text that reads as the same file (the writer replaces invalid UTF-8, which the
// file reader refuses before this one sees it). Seeds: tests/fixtures/statistics_file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "base/utf8.h"
#include "statistics/statistics_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)tavro::parse_statistics_file(bytes);
    } catch (const tavro::CommandError&) {
    }
    if (!tavro::is_valid_utf8(bytes)) return 0;
    if (auto file = tavro::decode_statistics_export(bytes)) {
        if (tavro::decode_statistics_export(tavro::encode_statistics_export(*file)) != file) {
            std::abort();
        }
    }
    return 0;
}

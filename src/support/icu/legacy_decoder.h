#pragma once
// Decoding of legacy-encoded bytes to UTF-8 through ICU converters.
#include <optional>
#include <string>
#include <string_view>

namespace tavro::icu_text {

// Decodes with the named ICU converter ("GBK", "UTF-16LE", ...); malformed sequences become
// U+FFFD. None when ICU does not know the converter.
std::optional<std::string> decode_with_replacement(std::string_view bytes, const char* charset);

}  // namespace tavro::icu_text

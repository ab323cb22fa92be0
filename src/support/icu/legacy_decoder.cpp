/*
 * Decodes in two steps, from the named charset to ICU's UTF-16 string and from there to UTF-8,
 * with a converter opened for the one call.
 */
#include "support/icu/legacy_decoder.h"

#include <memory>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace tavro::icu_text {

namespace {
struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
}  // namespace

std::optional<std::string> decode_with_replacement(std::string_view bytes, const char* charset) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterClose> conv(ucnv_open(charset, &status));
    if (U_FAILURE(status) || !conv) return std::nullopt;
    // ICU's default callback substitutes U+FFFD (or U+001A for some converters); force U+FFFD.
    static const UChar kReplacement[] = {0xFFFD};
    ucnv_setSubstString(conv.get(), kReplacement, 1, &status);
    // ICU calls return at once when handed a failed status, so a refused substitution string would
    // otherwise stop the decoding below.
    status = U_ZERO_ERROR;
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), conv.get(), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tavro::icu_text

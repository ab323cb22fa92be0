/*
 * Searches the raw bytes of a request head for its end and for the bridge's token, working on
 * views into the caller's buffer. The token search takes the query of the request line first, then
 * the header fields in order, and stops at the first match. Every comparison with the token goes
 * through tokens_equal.
 */
#include "host/request_head.h"

#include <openssl/crypto.h>
#include <strings.h>

namespace tavro {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Splits `list` at `separator` and asks `match` of each trimmed part.
template <typename Match>
bool any_part(std::string_view list, char separator, Match match) {
    // The last part has no separator after it, so it is matched before the loop ends. An empty
    // list still gives one empty part.
    for (;;) {
        std::size_t at = list.find(separator);
        if (match(trim(list.substr(0, at)))) return true;
        if (at == std::string_view::npos) return false;
        list.remove_prefix(at + 1);
    }
}

// "name=value" with the given name and the token as its value.
bool pair_shows(std::string_view pair, std::string_view name, std::string_view token) {
    // The pair must be longer than the name, or there would be no character to test for '='. The
    // name is matched with its case, and the value as it was sent, without percent-decoding.
    return pair.size() > name.size() && pair.substr(0, name.size()) == name &&
           pair[name.size()] == '=' && tokens_equal(pair.substr(name.size() + 1), token);
}

}  // namespace

std::size_t request_head_end(std::string_view bytes, std::size_t from) {
    // The blank line may arrive split between two reads, so the search backs up three bytes. If
    // the 10 bytes searched so far end in "\r\n\r", it starts again at 7, where that piece begins.
    from = from > 3 ? from - 3 : 0;
    std::size_t at = bytes.find("\r\n\r\n", from);
    return at == std::string_view::npos ? at : at + 4;
}

bool tokens_equal(std::string_view a, std::string_view b) {
    // The sizes must be equal before CRYPTO_memcmp runs, because it reads a.size() bytes from
    // both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool request_head_shows_token(std::string_view head, std::string_view token,
                              std::string_view cookie_name) {
    // Without this an empty token would match an empty value such as "token=".
    if (token.empty()) return false;
    std::size_t line_end = head.find("\r\n");
    if (line_end == std::string_view::npos) return false;
    // The request line: METHOD SP target SP version.
    std::string_view line = head.substr(0, line_end);
    std::size_t target_at = line.find(' ');
    if (target_at != std::string_view::npos) {
        std::string_view target = line.substr(target_at + 1);
        target = target.substr(0, target.find(' '));
        std::size_t query = target.find('?');
        if (query != std::string_view::npos &&
            any_part(target.substr(query + 1), '&',
                     [&](std::string_view p) { return pair_shows(p, "token", token); })) {
            return true;
        }
    }
    head.remove_prefix(line_end + 2);
    while (!head.empty()) {
        std::size_t end = head.find("\r\n");
        std::string_view field = head.substr(0, end);
        // With no further line end, end + 2 would wrap round to 1 and the loop would creep through
        // the last field; taking everything ends it.
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        std::size_t colon = field.find(':');
        // The blank line that closes the head is skipped here too, as an empty field.
        if (colon == std::string_view::npos) continue;
        std::string_view name = field.substr(0, colon);
        std::string_view value = trim(field.substr(colon + 1));
        if (same_name(name, "X-Tavro-Token") && tokens_equal(value, token)) return true;
        if (same_name(name, "Cookie") && any_part(value, ';', [&](std::string_view p) {
                return pair_shows(p, cookie_name, token);
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace tavro

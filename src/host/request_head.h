#pragma once
// The first look at a request's head, before the HTTP library reads it: where the head ends,
// and whether it shows the bridge's token (so that its connection may take a thread of its
// own). Only a sorting: the library's parse and the full checks still decide the answer.
#include <cstddef>
#include <string_view>

namespace tavro {

// The offset just past the blank line that ends the head, searching from `from` (bytes
// before it were searched already); npos while the head is not whole.
std::size_t request_head_end(std::string_view bytes, std::size_t from = 0);

// Constant-time comparison of two secrets.
bool tokens_equal(std::string_view a, std::string_view b);

// Whether a whole head carries `token` in one of the places the bridge takes it from: the
// header X-Tavro-Token, the cookie `cookie_name`, or the query parameter `token`.
bool request_head_shows_token(std::string_view head, std::string_view token,
                              std::string_view cookie_name);

}  // namespace tavro

#pragma once
// The host name that this instance's page is served on: "tavro-<32 hex>.localhost". Browsers
// send every "*.localhost" name to the loopback address, and a cookie set there reaches no
// other local server (cookies are not kept apart by port). Made once and kept in the data
// folder: the page's storage is tied to its origin.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavro {

bool is_bridge_host_name(std::string_view name);

// The name kept in <data folder>/headless-host, or a new one written there (when it cannot be
// written, the new name serves this run only).
std::string load_or_make_bridge_host_name(const std::filesystem::path& data_dir);

// 2 * bytes lower-case hex digits from the system's random source.
std::string random_hex(std::size_t bytes);

}  // namespace tavro

#pragma once
// The page's open and save dialog options, decoded once for both hosts.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavro {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct DialogRequest {
    bool save = false;
    std::string title;
    std::string default_path;
    std::vector<DialogFilter> filters;
    bool multiple = false;   // open only
    bool directory = false;  // open only: pick folders
};

// Throws std::invalid_argument with the text for the page on a mistyped option.
DialogRequest decode_dialog_request(const nlohmann::ordered_json& body, bool save);

nlohmann::ordered_json dialog_request_json(const DialogRequest& r);

// The answer as the page receives it: null when cancelled; open with multiple gives a list.
nlohmann::ordered_json dialog_answer(const DialogRequest& r,
                                     const std::vector<std::string>& chosen);

}  // namespace tavro

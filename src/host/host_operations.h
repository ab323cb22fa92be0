#pragma once
// Window, tray, dialog and shortcut operations that the front end (and tests) ask of the
// host, outside the command surface. Each takes a JSON body and answers like a command.
#include <functional>
#include <map>
#include <string>

#include "host/invocation.h"

namespace tavro {

// label: the calling window.
using HostOperation = std::function<Reply(App& app, const Json& body, const std::string& label)>;

class HostOperations {
public:
    void add(std::string name, HostOperation op) { ops_[std::move(name)] = std::move(op); }
    const HostOperation* find(const std::string& name) const {
        auto it = ops_.find(name);
        return it == ops_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, HostOperation> ops_;
};

}  // namespace tavro

#pragma once
// Window, tray, dialog and shortcut operations that the front end (and tests) ask of the
// host, outside the command surface. Each takes a JSON body and answers like a command.
#include <functional>
#include <map>
#include <string>

#include "host/argument_body.h"
#include "host/invocation.h"

namespace tavro {

// label: the calling window.
using HostOperation = std::function<Reply(App& app, const Json& body, const std::string& label)>;
// One that reads its body as it came: its members are only built when it takes them.
using HostBodyOperation =
    std::function<Reply(App& app, const ArgumentBody& body, const std::string& label)>;

class HostOperations {
  public:
    void add(std::string name, HostOperation op);
    void add_body(std::string name, HostBodyOperation op) { ops_[std::move(name)] = std::move(op); }
    const HostBodyOperation* find(const std::string& name) const {
        auto it = ops_.find(name);
        return it == ops_.end() ? nullptr : &it->second;
    }

  private:
    std::map<std::string, HostBodyOperation> ops_;
};

// A host operation's body as received: an object, `{}` when empty; else the refusal to answer.
struct HostBody {
    std::string refusal;
    ArgumentBody body;
};
HostBody read_host_body(std::string bytes);

}  // namespace tavro

#pragma once
#include <stdexcept>
#include <string>

namespace tavro {

// An ordinary failure of a command body: its text becomes the error reply. Anything else
// that escapes a body counts as a fault (it poisons the locks it unwinds through).
class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure whose reply is a JSON value other than a string (used by the batch move).
class CommandErrorValue : public CommandError {
  public:
    CommandErrorValue(std::string json_value, std::string text)
        : CommandError(std::move(text)), json_(std::move(json_value)) {}
    const std::string& json() const { return json_; }

  private:
    std::string json_;
};

}  // namespace tavro

// A state file that could not be written because of the disk itself. The user can do something
// about a full disk or a read-only folder, so these carry a sentence that says which, beside the
// system's own error (what(): the file and the system's text, for the log).
#pragma once

#include <string>
#include <system_error>

namespace pellora::state {

class StorageFailure : public std::system_error {
 public:
  enum class Kind { diskFull, readOnly };

  StorageFailure(Kind kind, std::error_code code, const std::string& what)
      : std::system_error(code, what), kind_(kind) {}

  Kind kind() const { return kind_; }

  const char* sentence() const {
    return kind_ == Kind::diskFull ? "The booth could not save: its disk is full."
                                   : "The booth could not save: its data folder is read-only.";
  }

 private:
  Kind kind_;
};

}  // namespace pellora::state

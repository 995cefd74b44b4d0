// Which installed release runs: the running package, or a newer one recorded as active in
// versions/active-booth.json after it came up once. Also prepares a downloaded release next to the
// running one.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "desktop/build_record.hpp"

namespace pellora::desktop {

struct Release {
  BuildRecord build;
  std::filesystem::path root;
  std::filesystem::path script;      // lib/desktop
  std::filesystem::path executable;  // runtime/pellora-booth
};

// Runs a program to its end within a time limit; true when it exited with 0. Anything it prints on
// standard error is the runner's to pass on.
using ProgramRunner =
    std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       std::chrono::seconds limit)>;

// Runs the program with the null device as standard input and output, standard error passed on to
// `err`, inheriting nothing else; the environment is ours without the variables meant for this
// process alone.
ProgramRunner systemRunner(std::ostream& err);

class ReleaseSelector {
 public:
  // Nothing when the platform has no target or the running package has no valid build record for
  // exactly that target: such a package runs without supervision.
  static std::optional<ReleaseSelector> create(const std::filesystem::path& packageRoot,
                                               const std::filesystem::path& settingsFolder,
                                               const std::optional<std::string>& platformTarget,
                                               ProgramRunner runner);

  const Release& running() const { return running_; }
  std::filesystem::path versionsFolder() const;

  // The release in versions/<revision> when it is a valid in-app release of this platform.
  std::optional<Release> candidate(const std::string& revision) const;
  std::optional<Release> candidateIn(const std::string& revision, const std::filesystem::path& folder) const;
  // The active release when it is valid and not older than the running package, else the running one.
  Release selected() const;
  // Records the release as active; throws when the record cannot be written.
  void activate(const Release& release) const;
  // Makes the saved update's release available as a candidate. Throws HttpError(409, ...) with the
  // sentence for the administrator. Blocks while the update's launcher runs: call it off the loop.
  void prepare(const json::Value& savedUpdate, std::ostream& err) const;

 private:
  ReleaseSelector() = default;
  Release running_;
  std::filesystem::path settingsFolder_;
  std::string platformTarget_;
  ProgramRunner runner_;
};

}  // namespace pellora::desktop

#include "desktop/release_selector.hpp"

#include <ostream>

#include "common/state_store.hpp"
#include "platform/package_layout.hpp"
#include "platform/process.hpp"
#include "server/http/http_error.hpp"

namespace pellora::desktop {

namespace {

constexpr std::chrono::seconds kPrepareLimit{120};

std::optional<Release> releaseAt(const std::filesystem::path& root) {
  auto build = readBuildRecord(root);
  if (!build) {
    return std::nullopt;
  }
  return Release{*build, root, platform::desktopEntry(root), platform::runtimeExecutable(root)};
}

}  // namespace

// The runner keeps a reference to `err`, so the stream must outlive it. The program's error output
// is passed on after the run, not while it is going on.
ProgramRunner systemRunner(std::ostream& err) {
  return [&err](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                std::chrono::seconds limit) {
    platform::ProcessOptions options;
    options.program = program;
    options.arguments = arguments;
    options.environment = platform::currentEnvironment();
    platform::removeVariables(options.environment, [](std::string_view name) {
      return name == platform::kReadyFileVariable || name == platform::kChannelVariable;
    });
    options.hidden = true;
    platform::TimedRun run = platform::runWithTimeLimit(options, limit);
    if (!run.errorOutput.empty()) {
      err << run.errorOutput;
      // Ends an unfinished last line so that the next message starts on a line of its own.
      if (!run.errorOutput.ends_with('\n')) {
        err << '\n';
      }
    }
    // No status means the time limit ran out, which counts as a failure just like a non-zero exit.
    if (!run.status) {
      err << program.string() << " did not finish within " << limit.count() << " seconds\n";
      return false;
    }
    return run.status->success();
  };
}

std::optional<ReleaseSelector> ReleaseSelector::create(const std::filesystem::path& packageRoot,
                                                       const std::filesystem::path& settingsFolder,
                                                       const std::optional<std::string>& platformTarget,
                                                       ProgramRunner runner) {
  if (!platformTarget) {
    return std::nullopt;
  }
  auto running = releaseAt(packageRoot);
  if (!running || running->build.target != platformTarget) {
    return std::nullopt;
  }
  ReleaseSelector selector;
  selector.running_ = std::move(*running);
  selector.settingsFolder_ = settingsFolder;
  selector.platformTarget_ = *platformTarget;
  selector.runner_ = std::move(runner);
  return selector;
}

std::filesystem::path ReleaseSelector::versionsFolder() const {
  return settingsFolder_ / std::string(platform::kVersionsFolderName);
}

std::optional<Release> ReleaseSelector::candidate(const std::string& revision) const {
  if (!isRevision(revision)) {
    return std::nullopt;
  }
  return candidateIn(revision, versionsFolder() / revision);
}

std::optional<Release> ReleaseSelector::candidateIn(const std::string& revision,
                                                    const std::filesystem::path& folder) const {
  // Checked here as well, because a caller that names its own folder does not come through
  // candidate().
  if (!isRevision(revision)) {
    return std::nullopt;
  }
  auto release = releaseAt(folder);
  // The record inside must name the revision asked for, so a release lying in a folder of another
  // name is refused.
  if (!release || release->build.target != platformTarget_ || release->build.revision != revision ||
      !release->build.inAppUpdates) {
    return std::nullopt;
  }
  // With an error code, a failed lookup counts as a missing file instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(release->script, ec) || !std::filesystem::exists(release->executable, ec)) {
    return std::nullopt;
  }
  return release;
}

Release ReleaseSelector::selected() const {
  try {
    json::Value record = state::readState(versionsFolder() / platform::kActiveReleaseName, nullptr);
    auto revision = json::stringField(record, "revision");
    if (revision) {
      auto active = candidate(std::string(*revision));
      if (active && active->build.instant >= running_.build.instant) {
        return *active;
      }
    }
  } catch (const std::exception&) {
    // A broken record counts as none.
  }
  return running_;
}

// Stores the revision alone, so selected() has to validate the folder afresh on each call and
// falls back to the running release if it has been removed or damaged since.
void ReleaseSelector::activate(const Release& release) const {
  json::Object record;
  record["revision"] = release.build.revision;
  state::writeState(versionsFolder() / platform::kActiveReleaseName, record);
}

void ReleaseSelector::prepare(const json::Value& savedUpdate, std::ostream& err) const {
  auto revision = json::stringField(savedUpdate, "revision");
  auto target = json::stringField(savedUpdate, "target");
  const json::Value* inAppUpdates = json::member(savedUpdate, "inAppUpdates");
  if (target != platformTarget_ || !revision || !isRevision(*revision) || inAppUpdates == nullptr ||
      !inAppUpdates->is_bool() || !inAppUpdates->as_bool()) {
    throw HttpError(409, "Install this release from the downloaded file to set up in-app updates.");
  }
  const std::string checked(*revision);
  auto date = json::stringField(savedUpdate, "date");
  auto instant = date ? parseDateTime(*date) : std::nullopt;
  if (instant && *instant < running_.build.instant) {
    throw HttpError(409, "The downloaded release is older than the one running on this booth.");
  }
  if (candidate(checked)) {
    return;
  }
  try {
    auto path = json::stringField(savedUpdate, "path");
    if (!path) {
      throw std::runtime_error("The saved update has no file");
    }
    std::filesystem::path program(*path);
#ifndef _WIN32
    // The download is saved as plain data; the launcher in it must be allowed to run. If this fails,
    // running it fails and says why.
    std::error_code ignored;
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add, ignored);
#endif
    if (!runner_(program, {"--prepare-update", checked}, kPrepareLimit)) {
      throw std::runtime_error("The update launcher failed");
    }
    if (!candidate(checked)) {
      throw std::runtime_error("The installed files did not match the update");
    }
  } catch (const HttpError&) {
    throw;
  } catch (const std::exception& failure) {
    err << "Could not prepare booth update: " << failure.what() << std::endl;
    throw HttpError(409, "The booth could not prepare the update. Check available disk space and try again.");
  }
}

}  // namespace pellora::desktop

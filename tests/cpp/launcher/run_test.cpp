/*
 * Drives the launcher's own logic inside the test process, from parsing arguments to reporting
 * failures. Fixture builds a small zip package in memory and gives the launcher a made-up
 * environment; its run method passes arguments to runAndReport and returns the exit code, the
 * error text and the dialogs shown. Ordinary starts report failures in a dialog, while update mode
 * writes one line to the error stream. Files stay in place between runs of one fixture, so a
 * second run meets the state the first one left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "launcher/run.hpp"
#include "launcher/zip_builder.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

const std::string kRevision = "89abcdef0123456789abcdef0123456789abcdef";

// The map is moved into the closure, so the lookup owns its variables and can outlive this call. A
// name not in the map gives nullopt, which differs from a variable set to empty text.
platform::EnvironmentLookup lookup(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
}

struct Outcome {
  int code;
  std::string err;
  std::vector<platform::RecordingDialog::Shown> shown;
};

struct Fixture {
  TempFolder temp;
  // Declared before the launcher, so these bytes are destroyed after it and last as long as the
  // image made from them.
  std::vector<std::byte> archive;
  launcher::Launcher launcher;

  explicit Fixture(std::vector<ZipItem> items = {}) {
    if (items.empty()) {
      // The default package is the smallest that starts: its runtime is a script that reports
      // ready and exits. Mode 0100755 marks it as a regular file with execute permission, without
      // which it could not be run once unpacked.
      items = {unixItem("booth-build.json", "{}"), unixItem("lib/desktop", ""),
               unixItem("runtime/pellora-booth",
                        "#!/bin/sh\nprintf '{\"ready\":true}' > \"$PELLORA_DESKTOP_READY_FILE\"\n", 0100755)};
    }
    archive = buildZip(items);
    launcher.environment = lookup({{"LOCALAPPDATA", (temp / "local").string()}});
    launcher.boothEnvironment = {"PATH=/usr/bin:/bin"};
    launcher.image = {archive, kRevision};
  }

  std::filesystem::path dataFolder() const { return temp / "local" / "Pellora Lighting"; }

  // Each run gets a new dialog and a new stream, so the outcome holds only what that run reported,
  // even when a fixture is used twice.
  Outcome run(std::vector<std::string> arguments) {
    launcher.arguments = std::move(arguments);
    platform::RecordingDialog dialog;
    std::ostringstream err;
    int code = launcher::runAndReport(launcher, dialog, err);
    return {code, err.str(), dialog.shown};
  }
};

TEST(LauncherModes, OnlyTheFirstArgumentAndTheCountDecide) {
  using Kind = launcher::LauncherMode::Kind;
  struct Case {
    std::vector<std::string> arguments;
    Kind kind;
    bool createShortcuts;
    std::optional<std::string> revision;
  };
  // As first argument, "--prepare-update" selects its mode whatever the count, and a wrong count
  // leaves the revision empty, so the request can be refused instead of becoming an ordinary
  // start. "--create-shortcuts" with an extra argument is simply an ordinary start without the
  // flag.
  std::vector<Case> cases = {
      {{}, Kind::ordinary, false, std::nullopt},
      {{"--create-shortcuts"}, Kind::ordinary, true, std::nullopt},
      {{"--create-shortcuts", "x"}, Kind::ordinary, false, std::nullopt},
      {{"--something"}, Kind::ordinary, false, std::nullopt},
      {{"x", "--prepare-update"}, Kind::ordinary, false, std::nullopt},
      {{"--prepare-update"}, Kind::prepareUpdate, false, std::nullopt},
      {{"--prepare-update", kRevision}, Kind::prepareUpdate, false, kRevision},
      {{"--prepare-update", kRevision, "x"}, Kind::prepareUpdate, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto mode = launcher::parseLauncherMode(c.arguments);
    EXPECT_EQ(mode.kind, c.kind);
    EXPECT_EQ(mode.createShortcuts, c.createShortcuts);
    EXPECT_EQ(mode.requestedRevision, c.revision);
  }
}

TEST(LauncherRun, PrepareUpdateRefusesAnyOtherRequestOnOneLine) {
  std::string upper = kRevision;
  for (auto& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::vector<std::vector<std::string>> requests = {
      {"--prepare-update", "0123456789abcdef0123456789abcdef01234567"},
      {"--prepare-update", upper},
      {"--prepare-update"},
      {"--prepare-update", kRevision, "extra"},
  };
  for (const auto& request : requests) {
    Fixture fixture;
    Outcome outcome = fixture.run(request);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.err, "Pellora Lighting: the update file does not match the requested release\n");
    EXPECT_THAT(outcome.shown, ::testing::IsEmpty());
    // A refused request does not even create the data folder, so the check comes before any work
    // on disk.
    EXPECT_FALSE(std::filesystem::exists(fixture.dataFolder()));
  }
}

TEST(LauncherRun, PrepareUpdateUnpacksOnlyAndIsQuietWhenDone) {
  Fixture fixture;
  Outcome first = fixture.run({"--prepare-update", kRevision});
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_THAT(first.shown, ::testing::IsEmpty());
  auto versions = fixture.dataFolder() / "versions";
  EXPECT_THAT(namesIn(versions), ::testing::ElementsAre(kRevision));
  // A started booth would have left booth.log beside the versions folder.
  EXPECT_THAT(namesIn(fixture.dataFolder()), ::testing::ElementsAre("versions")) << "nothing was started";
  Outcome again = fixture.run({"--prepare-update", kRevision});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.err, "");
}

TEST(LauncherRun, FailuresReachTheUserOnce) {
  {
    Fixture fixture;
    // A variable that is present but empty has to count as missing. The same failure is then sent
    // both ways: one error dialog for the ordinary start, one line and no dialog for the update.
    fixture.launcher.environment = lookup({{"LOCALAPPDATA", ""}});
    Outcome ordinary = fixture.run({});
    EXPECT_EQ(ordinary.code, 1);
    ASSERT_EQ(ordinary.shown.size(), 1u);
    EXPECT_EQ(ordinary.shown[0].text, "Windows did not provide a Local AppData folder.");
    EXPECT_EQ(ordinary.shown[0].flags, platform::kDialogError);
    Outcome update = fixture.run({"--prepare-update", kRevision});
    EXPECT_EQ(update.code, 1);
    EXPECT_EQ(update.err, "Pellora Lighting: Windows did not provide a Local AppData folder.\n");
    EXPECT_THAT(update.shown, ::testing::IsEmpty());
  }
  {
    // The item name climbs out of the revision folder, so unpacking must refuse it. The ordinary
    // start puts "could not prepare the booth package: " before the reason, while update mode
    // gives the reason alone.
    Fixture fixture({unixItem("booth-build.json", "{}"), unixItem("../evil.txt", "x")});
    Outcome ordinary = fixture.run({});
    ASSERT_EQ(ordinary.shown.size(), 1u);
    EXPECT_EQ(ordinary.shown[0].text,
              "could not prepare the booth package: invalid file in booth package: ../evil.txt");
    Outcome update = fixture.run({"--prepare-update", kRevision});
    EXPECT_EQ(update.err, "Pellora Lighting: invalid file in booth package: ../evil.txt\n");
  }
}

TEST(LauncherRun, AnOrdinaryStartRunsTheShortcutStepThenStartsTheBooth) {
  Fixture fixture;
  std::vector<bool> asked;
  fixture.launcher.configureShortcuts = [&](const std::filesystem::path& data,
                                            const std::filesystem::path& revision, bool createWithoutAsking) {
    EXPECT_EQ(data, fixture.dataFolder());
    EXPECT_EQ(revision, fixture.dataFolder() / "versions" / kRevision);
    asked.push_back(createWithoutAsking);
    // Throwing here shows that a failed shortcut step costs only a warning: the booth still starts
    // and the exit code stays 0.
    throw std::runtime_error("PowerShell is missing");
  };
  Outcome outcome = fixture.run({"--create-shortcuts"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  ASSERT_EQ(outcome.shown.size(), 1u);
  EXPECT_EQ(outcome.shown[0].text, "Could not set up the shortcuts.\n\nPowerShell is missing");
  EXPECT_EQ(outcome.shown[0].flags, platform::kDialogWarning);
  EXPECT_EQ(fixture.run({"--create-shortcuts", "again"}).code, 0);
  // The first run asked for shortcuts outright; the extra argument in the second one turned that
  // off, but the step was still called.
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace pellora::testing

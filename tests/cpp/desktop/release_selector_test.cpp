/*
 * Checks how a booth chooses between the release it runs from and a downloaded one, and how a
 * download is prepared and activated. Build records and their dates come first, because the choice
 * rests on them. The fixture lays out a running package and a settings folder whose versions
 * subfolder holds other releases and the active-booth.json record. Selectors are created afresh
 * for each call, so what one step leaves for the next has to pass through the disk. A recording
 * runner stands in for the update launcher, so no program is started.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "desktop/release_fixture.hpp"
#include "desktop/release_selector.hpp"
#include "server/http/http_error.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

const std::string kRunning = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kOther = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const char* kRunningDate = "2026-11-27T10:33:02-06:00";  // 16:33:02 UTC

TEST(BuildRecord, ValidOnlyWithItsThreeRules) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The rules are a revision of 40 lower-case hex digits, a version that is a string, and a date
  // that parses. The second case shows what is not demanded: the version may be empty, the date
  // may lack a time, and a target of the wrong type does not spoil the record.
  std::vector<Case> cases = {
      {R"({"revision":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","version":"0.1.0","date":"2026-11-27T10:33:02-06:00"})",
       true},
      {R"({"revision":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","version":"","date":"2026-11-27","target":7})",
       true},
      {R"({"revision":"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","version":"0.1.0","date":"2026-11-27T10:33:02Z"})",
       false},
      {R"({"revision":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","version":"0.1.0","date":"2026-11-27T10:33:02Z"})",
       false},
      {R"({"revision":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","version":"0.1.0","date":"yesterday"})",
       false},
      {R"({"revision":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","version":1,"date":"2026-11-27T10:33:02Z"})",
       false},
      {R"({"revision":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","date":"2026-11-27T10:33:02Z"})", false},
      {R"(["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(desktop::buildRecordOf(json::parse(c.text)).has_value(), c.valid);
  }
}

TEST(BuildRecord, DatesAreInstantsWhateverTheirOffset) {
  auto at = [](const char* text) { return desktop::parseDateTime(text); };
  // 10:33:02 at six hours behind UTC is 16:33:02 UTC, so both texts name one instant.
  EXPECT_EQ(at("2026-11-27T10:33:02-06:00"), at("2026-11-27T16:33:02Z"));
  EXPECT_EQ(at("2026-11-27T16:33:02.5+00:00"), *at("2026-11-27T16:33:02Z") + std::chrono::milliseconds(500));
  // A date without a time means midnight UTC.
  EXPECT_EQ(at("2026-11-27"), at("2026-11-27T00:00Z"));
  // A time without an offset is refused because it names no definite instant. The others are a day
  // that does not exist, hour 25, a space in place of the T, and text that is no date.
  for (const char* bad :
       {"2026-02-30", "2026-11-27T25:00Z", "2026-11-27T10:33:02", "2026-11-27 10:33Z", "now", ""}) {
    EXPECT_FALSE(at(bad).has_value()) << bad;
  }
}

class SelectorTest : public ::testing::Test {
 protected:
  // The package gets no behaviour and therefore no runtime, so these tests compare its executable
  // only as a path.
  SelectorTest() { makeRelease(temp_ / "package", {.revision = kRunning, .date = kRunningDate}); }

  std::optional<desktop::ReleaseSelector> selector(desktop::ProgramRunner runner = {}) {
    // An empty std::function tests false, so a call without an argument gets the recording runner.
    // It captures this and must not outlive the fixture.
    if (!runner) {
      runner = [this](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      std::chrono::seconds limit) {
        // One line per run holds the program, its first two arguments and the time limit in
        // seconds; at() throws if fewer than two arguments were passed.
        runs_.push_back(program.string() + " " + arguments.at(0) + " " + arguments.at(1) + " " +
                        std::to_string(limit.count()));
        // The runner reports an outcome but installs nothing, which lets a test pretend that the
        // launcher succeeded without doing its work.
        return runnerSucceeds_;
      };
    }
    return desktop::ReleaseSelector::create(temp_ / "package", temp_ / "settings", std::string(kTestTarget),
                                            runner);
  }
  std::filesystem::path versions() const { return temp_ / "settings" / "versions"; }
  void recordActive(const std::string& text) { writeText(versions() / "active-booth.json", text); }

  TempFolder temp_;
  std::vector<std::string> runs_;
  bool runnerSucceeds_ = true;
};

TEST_F(SelectorTest, ThereIsNoSelectorWithoutAValidRecordForThisTarget) {
  EXPECT_TRUE(selector().has_value());
  EXPECT_FALSE(
      desktop::ReleaseSelector::create(temp_ / "package", temp_.path(), std::nullopt, {}).has_value());
  EXPECT_FALSE(
      desktop::ReleaseSelector::create(temp_ / "package", temp_.path(), "windows-x64", {}).has_value());
  // A release whose record names no target gets no selector either, even when the caller's target
  // is known.
  makeRelease(temp_ / "portable", {.revision = kRunning, .target = std::nullopt});
  EXPECT_FALSE(
      desktop::ReleaseSelector::create(temp_ / "portable", temp_.path(), std::string(kTestTarget), {})
          .has_value());
}

TEST_F(SelectorTest, SelectedIsTheActiveReleaseOnlyWhenValidAndNotOlder) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool active;
  };
  // Reinstalls the other release from scratch, so nothing from an earlier arrangement survives. A
  // null behaviour becomes an empty object because makeRelease would otherwise leave the runtime
  // out, and every case would be rejected for that reason alone.
  auto release = [this](ReleaseSpec spec) {
    std::filesystem::remove_all(versions() / kOther);
    spec.revision = kOther;
    if (spec.behaviour.is_null()) {
      spec.behaviour = json::Object();
    }
    makeRelease(versions() / kOther, spec);
  };
  const std::string record = "{\"revision\":\"" + kOther + "\"}";
  std::vector<Case> cases = {
      {"no record", [&] { release({.date = "2026-12-01T00:00:00Z"}); }, false},
      {"newer",
       [&] {
         release({.date = "2026-12-01T00:00:00Z"});
         recordActive(record);
       },
       true},
      {"same instant",
       [&] {
         // The running release dates from 10:33:02-06:00, which is this very instant. Equal is not
         // older, so the recorded release wins; one second earlier, in the next case, it loses.
         release({.date = "2026-11-27T16:33:02Z"});
         recordActive(record);
       },
       true},
      {"older",
       [&] {
         release({.date = "2026-11-27T16:33:01Z"});
         recordActive(record);
       },
       false},
      {"no in-app updates",
       [&] {
         release({.date = "2026-12-01T00:00:00Z", .inAppUpdates = false});
         recordActive(record);
       },
       false},
      {"other target",
       [&] {
         release({.date = "2026-12-01T00:00:00Z", .target = "macos-arm64"});
         recordActive(record);
       },
       false},
      {"no runtime",
       [&] {
         release({.date = "2026-12-01T00:00:00Z"});
         // The release is complete except for its runtime, so the missing runtime is the only
         // thing that can rule it out.
         std::filesystem::remove_all(versions() / kOther / "runtime");
         recordActive(record);
       },
       false},
      {"broken record",
       [&] {
         release({.date = "2026-12-01T00:00:00Z"});
         // The text breaks off in the middle of the JSON. Selection must then fall back to the
         // running package and not throw.
         recordActive("{\"revision\":");
       },
       false},
      {"upper-case record",
       [&] {
         release({.date = "2026-12-01T00:00:00Z"});
         recordActive("{\"revision\":\"" + std::string(40, 'B') + "\"}");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a record left by the previous case could make a release active that the
    // current case did not record.
    std::filesystem::remove_all(versions());
    c.arrange();
    auto chosen = selector()->selected();
    EXPECT_EQ(chosen.build.revision, c.active ? kOther : kRunning);
    EXPECT_EQ(chosen.executable,
              (c.active ? versions() / kOther : temp_ / "package") / "runtime" / "pellora-booth");
  }
}

TEST_F(SelectorTest, ActivateWritesTheRecordAtomically) {
  makeRelease(versions() / kOther, {.revision = kOther, .behaviour = json::Object()});
  auto chosen = selector()->candidate(kOther);
  ASSERT_TRUE(chosen.has_value());
  // The candidate comes from one selector and is activated by another, so it must not depend on
  // the object that produced it.
  selector()->activate(*chosen);
  EXPECT_EQ(readText(versions() / "active-booth.json"), "{\n  \"revision\": \"" + kOther + "\"\n}\n");
  // The exact listing also proves that no temporary file stays beside the record.
  EXPECT_THAT(namesIn(versions()), ::testing::ElementsAre("active-booth.json", kOther));
}

// Builds the description of a downloaded update. The defaults are acceptable to the selector, so a
// test changes just the property it wants refused.
json::Value savedUpdate(const std::string& revision, const char* date = "2026-12-01T00:00:00Z",
                        const char* target = kTestTarget, bool inAppUpdates = true) {
  json::Object value;
  value["revision"] = revision;
  value["version"] = "0.2.0";
  value["date"] = date;
  value["target"] = target;
  value["inAppUpdates"] = inAppUpdates;
  value["path"] = "/downloads/update.bin";
  return value;
}

TEST_F(SelectorTest, PrepareRefusesWhatCannotBeInstalledInPlace) {
  const std::string setUp = "Install this release from the downloaded file to set up in-app updates.";
  struct Case {
    json::Value update;
    std::string sentence;
  };
  std::vector<Case> cases = {
      {savedUpdate(kOther, "2026-12-01T00:00:00Z", "windows-x64"), setUp},
      {savedUpdate(std::string(40, 'B')), setUp},
      {savedUpdate(kOther, "2026-12-01T00:00:00Z", kTestTarget, false), setUp},
      {savedUpdate(kOther, "2026-11-27T16:33:01Z"),
       "The downloaded release is older than the one running on this booth."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::stringify(c.update));
    std::ostringstream err;
    try {
      selector()->prepare(c.update, err);
      ADD_FAILURE() << "prepared";
    } catch (const HttpError& refusal) {
      EXPECT_EQ(refusal.status(), 409);
      EXPECT_EQ(refusal.what(), c.sentence);
    }
  }
  // The refusals must come before the launcher is run, not after it.
  EXPECT_THAT(runs_, ::testing::IsEmpty());
}

TEST_F(SelectorTest, PrepareRunsTheUpdateLauncherOnlyWhenNeededAndChecksItsWork) {
  std::ostringstream err;
  makeRelease(versions() / kOther, {.revision = kOther, .behaviour = json::Object()});
  selector()->prepare(savedUpdate(kOther), err);
  EXPECT_THAT(runs_, ::testing::IsEmpty()) << "an already valid release needs nothing";

  // With the release gone the launcher is needed. It claims success but creates nothing, so the
  // refusal below can only come from checking the result afterwards.
  std::filesystem::remove_all(versions() / kOther);
  runnerSucceeds_ = true;
  try {
    selector()->prepare(savedUpdate(kOther), err);
    ADD_FAILURE() << "prepared";
  } catch (const HttpError& refusal) {
    EXPECT_EQ(
        refusal.what(),
        std::string("The booth could not prepare the update. Check available disk space and try again."));
  }
  // The downloaded file itself is the program, and it gets 120 seconds. A single entry also shows
  // that the earlier call ran nothing and this one did not retry.
  EXPECT_THAT(runs_, ::testing::ElementsAre("/downloads/update.bin --prepare-update " + kOther + " 120"));
  // The caller gets the sentence for the user, while the detail goes to the error stream.
  EXPECT_THAT(err.str(), ::testing::HasSubstr("Could not prepare booth update: "));
}

}  // namespace
}  // namespace pellora::testing

// A real console over a state folder on a small tmpfs that fills up or turns read-only, and over a
// folder with what killed writers leave behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json.hpp"
#include "server/test_booth.hpp"
#include "support/small_disk.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

namespace fs = std::filesystem;

// Checks that a save or restore the disk refuses is reported to the browser and leaves files and
// memory as they were, and that leftovers of interrupted writes are cleared at start. The first
// two tests put the data folder on a small disk, record file contents and revision as a baseline,
// make the disk fail, and compare. The last one starts a booth over an ordinary temporary folder
// prepared beforehand.
constexpr const char* kDiskFull = "The booth could not save: its disk is full.";
constexpr const char* kReadOnly = "The booth could not save: its data folder is read-only.";

TestBooth::Options sampleBoothOn(const SmallDisk& disk) {
  return withEnvironment(
      {{"PELLORA_SAMPLE_SHOW", "1"}, {"PELLORA_DATA_DIR", (disk.path() / "data").string()}});
}

json::Value stateOf(const TestBooth& booth, const std::string& cookie) {
  Response state = get(booth, "/api/state", cookie);
  EXPECT_EQ(state.status, 200) << state.body;
  return state.json();
}

double revisionOf(const json::Value& state) {
  return json::toNumber(state.at("revision"));
}

Response put(const TestBooth& booth, const std::string& path, const std::string& body,
             const std::string& cookie) {
  return call(booth, Call{"PUT", path, {}, body, cookie});
}

std::string restoreBody(const json::Value& show, double revision) {
  return json::stringify(json::Object{{"show", show}, {"liveOrder", json::Array()}, {"revision", revision}});
}

// Takes the show by value, so the caller's copy keeps its name.
json::Value renamed(json::Value show, const std::string& name) {
  show.as_object()["name"] = name;
  return show;
}

TEST(StorageFailures, ASaveOnAFullOrReadOnlyDiskSaysSoAndChangesNothing) {
  SmallDisk disk(1024 * 1024);
  SKIP_WITHOUT_SMALL_DISK(disk);
  TestBooth booth(sampleBoothOn(disk));
  const std::string admin = setUpAdmin(booth);
  const fs::path data = disk.path() / "data";
  const json::Value first = stateOf(booth, admin);
  // Built once and sent in both failing rounds and again at the end. Its revision is still
  // accepted there only if no refused save moved the booth's revision on.
  const std::string saveBody = json::stringify(
      json::Object{{"revision", revisionOf(first)}, {"show", renamed(first.at("show"), "Evening")}});
  const std::string accounts = readText(data / "accounts.json");
  // The list of names would give away a temporary file left by a failed write, which comparing
  // contents would miss.
  const std::vector<std::string> names = namesIn(data);

  struct Case {
    const char* disk;
    const char* sentence;
  };
  for (const Case& test : {Case{"full", kDiskFull}, Case{"read-only", kReadOnly}}) {
    SCOPED_TRACE(test.disk);
    // This compares pointers, not text. It works because each case stores the constant itself; a
    // sentence written out again as a literal might match neither branch.
    if (test.sentence == kDiskFull) disk.fillLeaving(0);
    if (test.sentence == kReadOnly) disk.setReadOnly(true);
    Response refused = put(booth, "/api/show", saveBody, admin);
    // The disk is made usable again before the checks, so the next round starts from the same
    // conditions.
    if (test.sentence == kReadOnly) disk.setReadOnly(false);
    disk.empty();
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.error(), test.sentence);
    EXPECT_EQ(revisionOf(stateOf(booth, admin)), revisionOf(first));
    EXPECT_EQ(namesIn(data), names);
    EXPECT_EQ(readText(data / "accounts.json"), accounts);
  }
  // The log names the file and the system's reason.
  EXPECT_NE(booth.errorOutput().find("Could not write " + (data / "show.json").string()), std::string::npos)
      << booth.errorOutput();

  // Nothing in memory moved either: the same save, with the same revision, now goes through.
  Response saved = put(booth, "/api/show", saveBody, admin);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json().at("show").at("name").as_string(), "Evening");
}

// The previous-show file must go on holding the show the last replacement displaced: a restore that
// has room for the new previous show but not for the new show changes neither.
TEST(StorageFailures, ARestoreThatDoesNotFitLeavesShowAndPreviousShowAsTheyWere) {
  SmallDisk disk(1024 * 1024);
  SKIP_WITHOUT_SMALL_DISK(disk);
  TestBooth booth(sampleBoothOn(disk));
  const std::string admin = setUpAdmin(booth);
  const fs::path data = disk.path() / "data";

  const json::Value sample = stateOf(booth, admin).at("show");
  // This restore displaces the sample show, which becomes the previous show that the refused
  // restore must not touch.
  Response first = post(booth, "/api/booth/restore", restoreBody(renamed(sample, "First"), 1), admin);
  ASSERT_EQ(first.status, 200) << first.body;
  const double revision = revisionOf(first.json());
  const std::string show = readText(data / "show.json");
  const std::string previous = readText(data / "previous-show.pellora.json");

  // Far larger than the room left: scenes up to the limit of 100.
  json::Value large = renamed(sample, "Large");
  // A reference into large, so the scenes pushed below become part of the show that is sent.
  json::Array& scenes = large.as_object()["scenes"].as_array();
  // A copy, because push_back may move the array's elements and would leave a reference to the
  // first one dangling.
  const json::Value model = scenes.front();
  for (int i = 0; i < 90; ++i) {
    json::Value scene = model;
    // Each copy gets an id of its own, extra-0 to extra-89, so the scenes do not repeat the
    // model's id.
    scene.as_object()["id"] = "extra-" + std::to_string(i);
    scene.as_object()["name"] = "Extra " + std::to_string(i);
    scenes.push_back(scene);
  }
  // The next previous show would be "First", which is the sample under a shorter name and so about
  // as large as the file measured here. It fits with the 8192 bytes to spare, so the failure falls
  // on the much larger new show.
  disk.fillLeaving(previous.size() + 8192);
  Response refused = post(booth, "/api/booth/restore", restoreBody(large, revision), admin);
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.error(), kDiskFull);
  EXPECT_TRUE(readText(data / "show.json") == show) << "show.json changed";
  EXPECT_TRUE(readText(data / "previous-show.pellora.json") == previous) << "the previous show changed";
  EXPECT_EQ(namesIn(data), (std::vector<std::string>{"accounts.json", "installation.json",
                                                     "previous-show.pellora.json", "show.json"}));
  Response backup = get(booth, "/api/booth/backup", admin);
  ASSERT_EQ(backup.status, 200) << backup.body;
  // The backup holds the previous show, still the sample that the first restore displaced.
  EXPECT_EQ(backup.json().at("show").at("name").as_string(), "Sunday Service");

  disk.empty();
  // The same body with the same revision now succeeds, so the refused attempt had not advanced the
  // revision. "First" becomes the previous show.
  Response restored = post(booth, "/api/booth/restore", restoreBody(large, revision), admin);
  ASSERT_EQ(restored.status, 200) << restored.body;
  EXPECT_EQ(get(booth, "/api/booth/backup", admin).json().at("show").at("name").as_string(), "First");
}

TEST(StorageFailures, TemporaryFilesThatKilledWritersLeftAreRemovedAtStart) {
  TempFolder root;
  const fs::path data = root / "data";
  fs::create_directories(data / "timeline-music");
  struct Case {
    const char* name;
    bool removed;
  };
  // A removable name is some text, a dot, exactly 16 lowercase hex digits and .tmp at the very
  // end. The digits ending in abcde are 15 and those ending in abcdef0 are 17, so both files stay,
  // as do names with capitals, with nothing before the dot, or inside a subfolder.
  const Case cases[] = {
      {"show.json.0123456789abcdef.tmp", true},
      {"accounts.json.fedcba9876543210.tmp", true},
      {"x.0000000000000000.tmp", true},
      {"show.json.0123456789ABCDEF.tmp", false},
      {"show.json.0123456789abcde.tmp", false},
      {"show.json.0123456789abcdef0.tmp", false},
      {".0123456789abcdef.tmp", false},
      {"notes.tmp", false},
      {"show.json.0123456789abcdef", false},
      {"show.json.0123456789abcdef.tmp.bak", false},
      {"timeline-music/a.0123456789abcdef.tmp", false},
  };
  for (const Case& test : cases) writeText(data / test.name, "left over");
  // The folder and the link below have matching names but must stay, since only regular files are
  // removed.
  fs::create_directory(data / "folder.0123456789abcdef.tmp");
  writeText(root / "outside.txt", "kept");
  fs::create_symlink("../outside.txt", data / "link.0123456789abcdef.tmp");

  // Everything has to be in place by now, because the cleanup runs as the booth starts.
  TestBooth booth(reusing(root.path()));
  for (const Case& test : cases) EXPECT_EQ(fs::exists(data / test.name), !test.removed) << test.name;
  EXPECT_TRUE(fs::is_directory(data / "folder.0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::is_symlink(data / "link.0123456789abcdef.tmp"));
  // The link's target is kept too, so the cleanup did not reach through it to a file outside the
  // data folder.
  EXPECT_EQ(readText(root / "outside.txt"), "kept");
}

}  // namespace
}  // namespace pellora::testing

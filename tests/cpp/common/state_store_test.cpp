/*
 * Exercises writeState, readState, PreparedState and storeMedia on real folders, because their
 * promises concern what is left on disk after a success, a failure or a kill. The usual path is to
 * put a known file in place, provoke an outcome, and then compare the file's text and the sorted
 * names in its folder, so that a leftover temporary file shows up as an extra name. Some failures
 * come from blocked names, others from a small disk, a lowered file size limit or a killed child
 * process. The tests share no files, since each one works in its own temporary folder or disk.
 */
#include "common/state_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto.hpp"
#include "common/storage_failure.hpp"
#include "support/small_disk.hpp"
#include "support/temp_folder.hpp"

namespace pellora::state {
namespace {

namespace fs = std::filesystem;

using testing::readText;
using testing::TempFolder;
using testing::writeText;

// The mask drops the file type bits but keeps setuid, setgid and sticky, so a comparison with 0600
// also proves that none of those three is set. A failed stat throws, so no made-up mode can reach
// a comparison.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("stat failed: " + path.string());
  return info.st_mode & 07777;
}

// Directory order is unspecified, so the names are sorted to be comparable with a fixed list. Dot
// files are listed as well, which means a hidden temporary file would be noticed too. Subfolders
// appear by name only and are not entered.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StateStore, WritesIndentedJsonAndReadsItBack) {
  TempFolder folder;
  fs::path file = folder.path() / "operator-access.json";
  // The keys are deliberately out of alphabetical order: the expected text also pins that members
  // keep the order they were parsed in.
  json::Value value = json::parse(R"({"mode":"pin","version":3,"list":[true,null,"Grüß"],"empty":{}})");
  writeState(file, value);
  EXPECT_EQ(
      readText(file),
      "{\n  \"mode\": \"pin\",\n  \"version\": 3,\n  \"list\": [\n    true,\n    null,\n    \"Grüß\"\n  ],\n"
      "  \"empty\": {}\n}\n");
  EXPECT_TRUE(json::deepEqual(readState(file, nullptr), value));

  // Rewriting replaces the whole file, whatever its size was.
  writeState(file, false);
  EXPECT_EQ(readText(file), "false\n");
  // The fallback is the opposite of the stored value, so a stored false that was mistaken for a
  // missing one would come back as true.
  EXPECT_EQ(readState(file, true), json::Value(false));
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"operator-access.json"});
}

TEST(StateStore, MissingFileGivesTheFallback) {
  TempFolder folder;
  json::Value fallback = json::parse(R"({"mode":"users"})");
  EXPECT_TRUE(json::deepEqual(readState(folder.path() / "operator-access.json", fallback), fallback));
  // A missing parent folder counts as a missing file too, and must not be reported as an error.
  EXPECT_TRUE(json::deepEqual(readState(folder.path() / "no-folder" / "accounts.json", json::Array{}),
                              json::Array{}));
  // Reading never creates anything.
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(StateStore, ReadFailuresAreRaised) {
  TempFolder folder;
  fs::path file = folder.path() / "show.json";
  const std::string bad = "{\"revision\": 2,";
  writeText(file, bad);
  std::string parseMessage;
  // Parsing the same text directly yields the expected message, so the test can demand that
  // readState passes the parser's error on unchanged without fixing its wording here.
  try {
    json::parse(bad);
  } catch (const json::ParseError& error) {
    parseMessage = error.what();
  }
  ASSERT_FALSE(parseMessage.empty());
  try {
    readState(file, nullptr);
    FAIL() << "invalid JSON was read";
  } catch (const json::ParseError& error) {
    EXPECT_EQ(std::string(error.what()), parseMessage);
  }

  // An empty file does exist, so it is a parse error and no reason to hand out the fallback.
  writeText(file, "");
  EXPECT_THROW(readState(file, nullptr), json::ParseError);

  // A folder where the file should be is not a missing file.
  fs::path notAFile = folder.path() / "accounts.json";
  fs::create_directory(notAFile);
  try {
    readState(notAFile, json::Array{});
    FAIL() << "a folder was read as a state file";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(notAFile.string()), std::string::npos) << error.what();
  }
}

TEST(StateStore, FilesAndCreatedFoldersAreOwnerOnly) {
  TempFolder folder;
  fs::path existing = folder.path() / "existing";
  fs::create_directory(existing);
  // The mode is set explicitly because the one create_directory gives depends on the umask. As
  // 0755 differs from the 0700 expected of new folders, tightening an existing folder would be
  // caught below.
  fs::permissions(existing, fs::perms(0755));
  fs::path file = existing / "data" / "nested" / "console-lock.json";
  writeState(file, true);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(existing / "data"), 0700u);
  EXPECT_EQ(modeOf(existing / "data" / "nested"), 0700u);
  EXPECT_EQ(modeOf(existing), 0755u);  // folders that were there keep their mode
}

TEST(StateStore, FailedWritesLeaveNoTemporaryFileAndTheOldContent) {
  TempFolder folder;

  // The file's folder cannot be made: a regular file is in the way.
  fs::path blocker = folder.path() / "blocker";
  writeText(blocker, "x");
  EXPECT_THROW(writeState(blocker / "show.json", 1), std::runtime_error);
  EXPECT_EQ(readText(blocker), "x");

  // The rename fails: a non-empty folder holds the target name.
  fs::path occupied = folder.path() / "show.json";
  fs::create_directory(occupied);
  // The inner file keeps the folder from being empty and later proves that its content was not
  // touched.
  writeText(occupied / "keep", "kept");
  try {
    writeState(occupied, json::parse(R"({"revision": 2})"));
    FAIL() << "a folder was replaced";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(occupied.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(readText(occupied / "keep"), "kept");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"blocker", "show.json"}));
}

// The write itself fails part way, as on a full disk: the file size limit stops it after 4 KiB.
TEST(StateStore, WriteCutShortKeepsTheOldFile) {
  TempFolder folder;
  fs::path file = folder.path() / "accounts.json";
  writeState(file, json::parse(R"([{"username":"admin"}])"));
  const std::string before = readText(file);

  // Each element takes at least 15 bytes on its own indented line, so 1000 of them make at least
  // 15000 bytes, well past the 4096 allowed below.
  json::Array big;
  for (int i = 0; i < 1000; ++i) big.push_back(json::Value("account-" + std::to_string(i)));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write fails with an error instead, which is what writeState has to handle.
  auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process can
  // raise the soft one again afterwards.
  limited.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The outcome is only noted inside the limited stretch. The limit holds for the whole process,
  // so the checks wait until it and the signal handler are restored.
  bool threw = false;
  std::string message;
  try {
    writeState(file, big);
  } catch (const std::runtime_error& error) {
    threw = true;
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(threw);
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  EXPECT_EQ(readText(file), before);
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"accounts.json"});
}

// The disk's own refusals are told apart from other failures, with the sentence the user sees, and
// like every failed write they leave the old file and no temporary one.
TEST(StateStore, AFullDiskAndAReadOnlyFolderAreStorageFailures) {
  testing::SmallDisk disk(256 * 1024);
  SKIP_WITHOUT_SMALL_DISK(disk);
  const fs::path folder = disk.path() / "data";
  const fs::path file = folder / "show.json";
  writeState(file, json::parse(R"({"revision": 1})"));
  const std::string before = readText(file);
  // The 64 KiB of padding cannot fit in the 4096 bytes left free in the first case, whereas the
  // small first document was written while there was still room.
  const json::Value bigger = json::Object{{"revision", 2}, {"pad", std::string(64 * 1024, 'p')}};

  struct Case {
    const char* disk;
    StorageFailure::Kind kind;
    const char* sentence;
  };
  const Case cases[] = {
      {"full", StorageFailure::Kind::diskFull, "The booth could not save: its disk is full."},
      {"read-only", StorageFailure::Kind::readOnly,
       "The booth could not save: its data folder is read-only."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.disk);
    // The disk is filled only after the old file is in place, and emptied at the end of the round
    // so that the read-only case does not run into a full disk.
    if (test.kind == StorageFailure::Kind::diskFull) disk.fillLeaving(4096);
    if (test.kind == StorageFailure::Kind::readOnly) disk.setReadOnly(true);
    try {
      writeState(file, bigger);
      ADD_FAILURE() << "the write succeeded";
    } catch (const StorageFailure& failure) {
      EXPECT_EQ(failure.kind(), test.kind);
      EXPECT_STREQ(failure.sentence(), test.sentence);
      EXPECT_NE(std::string(failure.what()).find(file.string()), std::string::npos) << failure.what();
    }
    if (test.kind == StorageFailure::Kind::readOnly) {
      // So does a write that needs a new folder first.
      EXPECT_THROW(writeState(folder / "media" / "x.json", 1), StorageFailure);
      // Write access has to return before the disk is emptied, because nothing can be deleted from
      // a read-only file system.
      disk.setReadOnly(false);
    }
    disk.empty();
    EXPECT_EQ(readText(file), before);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"show.json"});
  }
  // Any other failure is no storage failure: a folder holds the name.
  fs::create_directories(folder / "occupied.json" / "inside");
  try {
    // The more specific handler stands first, so a StorageFailure is reported here even if it
    // would also match std::system_error. An exception of another type escapes both handlers and
    // fails the test.
    writeState(folder / "occupied.json", 1);
    ADD_FAILURE() << "a folder was replaced";
  } catch (const StorageFailure&) {
    ADD_FAILURE() << "a folder in the way was taken for a full or read-only disk";
  } catch (const std::system_error&) {
  }
}

// Files prepared together either all land or, when one of them does not fit, all stay as they were.
TEST(StateStore, PreparedFilesThatDoNotAllFitChangeNothing) {
  testing::SmallDisk disk(256 * 1024);
  SKIP_WITHOUT_SMALL_DISK(disk);
  const fs::path first = disk.path() / "previous.json";
  const fs::path second = disk.path() / "show.json";
  writeState(first, "old previous");
  writeState(second, "old show");

  // The first text needs 15 bytes as JSON with its newline and fits into 8192, while the second
  // needs over 65536 and does not.
  disk.fillLeaving(8192);
  {
    // Constructing a PreparedState does the part that can run out of space, and commit puts the
    // result in place. This one is destroyed without a commit, so it must take its temporary file
    // with it and leave the old content readable.
    PreparedState small(first, "new previous");
    EXPECT_THROW(PreparedState(second, json::Value(std::string(64 * 1024, 'n'))), StorageFailure);
  }
  disk.empty();
  EXPECT_EQ(readState(first, nullptr), json::Value("old previous"));
  EXPECT_EQ(readState(second, nullptr), json::Value("old show"));
  EXPECT_EQ(namesIn(disk.path()), (std::vector<std::string>{"previous.json", "show.json"}));

  {
    // Both objects exist before either is committed. Committing the first before preparing the
    // second would leave a new previous.json beside an old show.json if the second did not fit.
    PreparedState previous(first, "new previous");
    PreparedState show(second, "new show");
    previous.commit();
    show.commit();
  }
  EXPECT_EQ(readState(first, nullptr), json::Value("new previous"));
  EXPECT_EQ(readState(second, nullptr), json::Value("new show"));
  EXPECT_EQ(namesIn(disk.path()), (std::vector<std::string>{"previous.json", "show.json"}));
}

TEST(StateStore, StoresMediaUnderItsDigest) {
  TempFolder folder;
  std::vector<std::uint8_t> bytes(100000);
  // The cast keeps the low eight bits, so index 37 gives 259 and is stored as 3. Since 7 is odd,
  // any 256 neighbouring bytes cover every value, including zero and those above 127 that text
  // handling could damage.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  std::string id = crypto::toHex(crypto::sha256(bytes));
  fs::path stateDir = folder.path() / "data";

  storeMedia(stateDir, id, bytes);
  storeMedia(stateDir, id, bytes);  // a second store of the same content is harmless
  fs::path target = stateDir / "timeline-music" / id;
  std::string stored = readText(target);
  // The text is turned back into unsigned bytes before comparing, as char may be signed: a stored
  // 200 can read as -56 and becomes 200 again.
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), bytes);
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(modeOf(stateDir), 0700u);
  EXPECT_EQ(modeOf(stateDir / "timeline-music"), 0700u);
  EXPECT_EQ(namesIn(stateDir / "timeline-music"), std::vector<std::string>{id});
}

TEST(StateStore, MediaIdentifiersMustBeDigests) {
  TempFolder folder;
  std::vector<std::uint8_t> bytes = {1, 2, 3};
  std::string digest = crypto::toHex(crypto::sha256(bytes));
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // In order: empty, 63 characters, 65 characters, upper case, a path leading upwards, a trailing
  // slash and a letter that is no hex digit. The last four have the full 64 characters, so a check
  // of the length alone would let them through.
  for (const std::string& id :
       {std::string(), digest.substr(1), digest + "0", upper, "../" + digest.substr(3),
        digest.substr(0, 63) + "/", digest.substr(0, 63) + "g"}) {
    EXPECT_THROW(storeMedia(folder.path(), id, bytes), std::invalid_argument) << id;
  }
  // Not even the timeline-music folder may appear, so the identifier has to be checked before
  // anything is created.
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(StateStore, FailedMediaStoreLeavesNoTemporaryFile) {
  TempFolder folder;
  std::vector<std::uint8_t> bytes = {1, 2, 3};
  std::string id = crypto::toHex(crypto::sha256(bytes));
  fs::path music = folder.path() / "timeline-music";
  // A non-empty folder takes the name the media file would get, so the store must fail and not
  // treat the existing name as content already stored.
  fs::create_directories(music / id);
  writeText(music / id / "keep", "kept");
  EXPECT_THROW(storeMedia(folder.path(), id, bytes), std::runtime_error);
  EXPECT_EQ(namesIn(music), std::vector<std::string>{id});
  EXPECT_EQ(readText(music / id / "keep"), "kept");
}

// The document describes itself: padLength states how long pad must be, so a reader can detect a
// mixture of two writes without knowing which write came last.
json::Value crashDocument(int round, int n, std::size_t padLength) {
  json::Object document;
  document["round"] = round;
  document["n"] = n;
  document["padLength"] = padLength;
  document["pad"] = std::string(padLength, 'p');
  return document;
}

// A writer killed at any moment leaves the file as one whole document it wrote, never a mixture or a
// truncated text. Leftover temporary files are the only trace of the kill.
TEST(StateStore, KilledWriterNeverLeavesAPartialFile) {
  TempFolder folder;
  fs::path file = folder.path() / "show.json";
  // The kill times differ from run to run, while the sizes the child writes are seeded from the
  // round number and repeat.
  std::mt19937 random(std::random_device{}());
  const std::regex temporaryName(R"(show\.json\.[0-9a-f]{16}\.tmp)");
  int strayRounds = 0;

  for (int round = 1; round <= 60; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // Nothing may unwind out of the child into the test framework it inherited from the fork. It
      // therefore swallows exceptions and leaves through _exit, which skips exit handlers and does
      // not flush copied output buffers. Status 3 then fails the parent's check for SIGKILL.
      try {
        std::mt19937 childRandom(static_cast<unsigned>(round) * 7919u);
        for (int n = 0;; ++n) {
          writeState(file, crashDocument(round, n, childRandom() % 200000));
          // After the first complete write, every kill lands while this round's writer is busy.
          if (n == 0 && ::write(ready[1], "r", 1) != 1) break;
        }
      } catch (...) {
      }
      ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    // The read blocks until the child's first write is complete. If the child dies earlier, the
    // read returns 0, but only because the parent has closed its own copy of the write end;
    // otherwise it would wait forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer failed before its first write";
    ::close(ready[0]);
    // The pause is between 0 and 20000 microseconds, spreading the kills over different stages of
    // a write.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20001));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child to be gone guarantees that nothing changes the folder during the
    // checks below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed on its own";

    json::Value document = readState(file, nullptr);
    ASSERT_TRUE(document.is_object());
    const json::Value* seenRound = json::member(document, "round");
    const json::Value* n = json::member(document, "n");
    const json::Value* padLength = json::member(document, "padLength");
    const json::Value* pad = json::member(document, "pad");
    ASSERT_TRUE(seenRound && n && padLength && pad && json::stringOf(*pad));
    // The first write of this round was already complete, so a document from an earlier round
    // would mean that a finished write was lost.
    EXPECT_EQ(json::toNumber(*seenRound), round);
    EXPECT_GE(json::toNumber(*n), 0);
    EXPECT_EQ(static_cast<double>(json::stringOf(*pad)->size()), json::toNumber(*padLength));
    // Comparing the raw text as well catches damage that parsing could hide, such as extra white
    // space.
    EXPECT_EQ(readText(file), json::stringify(document, 2) + "\n");

    std::set<std::string> strays;
    for (const auto& name : namesIn(folder.path())) {
      if (name == "show.json") continue;
      EXPECT_TRUE(std::regex_match(name, temporaryName)) << name;
      strays.insert(name);
    }
    if (!strays.empty()) ++strayRounds;

    // The next write picks its own temporary name and leaves the strays alone.
    json::Value mine = crashDocument(round, -1, round);
    writeState(file, mine);
    EXPECT_TRUE(json::deepEqual(readState(file, nullptr), mine));
    std::set<std::string> after;
    for (const auto& name : namesIn(folder.path())) {
      if (name != "show.json") after.insert(name);
    }
    EXPECT_EQ(after, strays);
  }
  // Not a pass condition (timing decides), but shows whether kills landed inside a write.
  std::cout << "rounds that left a temporary file: " << strayRounds << "\n";
}

}  // namespace
}  // namespace pellora::state

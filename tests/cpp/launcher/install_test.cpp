/*
 * Builds zip archives in memory and installs them into temporary folders, to check what ends up on
 * disk and what is refused. goodPackage() is the common base: the refusal cases slip one bad entry
 * into it, and the acceptance and concurrency cases add more files. installBytes() passes the
 * archive to launcher::install under a fixed revision, which becomes the folder name. The last
 * test calls the entry-name splitter directly, without an archive.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "launcher/install.hpp"
#include "launcher/unpack.hpp"
#include "launcher/zip_builder.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

const std::string kRevision = "0123456789abcdef0123456789abcdef01234567";

// The smallest package these tests treat as good. The long page compresses well and checks that a
// larger file comes out whole, and the runtime is the one entry with an explicit mode, a regular
// file that may be executed.
std::vector<ZipItem> goodPackage() {
  return {unixItem("booth-build.json", "{\"revision\":\"" + kRevision + "\"}"),
          unixItem("lib/desktop", "desktop\n"), unixItem("public/index.html", std::string(100000, 'x')),
          unixItem("runtime/pellora-booth", "#!/bin/sh\n", 0100755)};
}

std::filesystem::path installBytes(const std::filesystem::path& versions,
                                   const std::vector<std::byte>& archive) {
  return launcher::install(versions, launcher::PackageImage{archive, kRevision});
}

// Returns what a failed install must not leave: names starting with ".pellora-" and the finished
// revision folder. The versions folder itself may remain.
std::vector<std::string> leftovers(const std::filesystem::path& versions) {
  std::vector<std::string> names;
  for (const auto& name : namesIn(versions)) {
    if (name.starts_with(".pellora-") || name == kRevision) {
      names.push_back(name);
    }
  }
  return names;
}

TEST(Install, UnpacksEveryEntryOwnerOnlyAndReusesACompleteFolder) {
  TempFolder temp;
  auto versions = temp / "data" / "versions";
  auto archive = buildZip(goodPackage());
  auto folder = installBytes(versions, archive);
  EXPECT_EQ(folder, versions / kRevision);
  EXPECT_EQ(readText(folder / "public/index.html"), std::string(100000, 'x'));
  EXPECT_EQ(readText(folder / "lib/desktop"), "desktop\n");
  auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type and keeps the permission bits, including set-user, set-group
    // and sticky.
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode(folder / "public/index.html"), 0600u);
  // The archive says 0755, but group and others lose their rights and only the owner's part, 0700,
  // remains.
  EXPECT_EQ(mode(folder / "runtime/pellora-booth"), 0700u);
  EXPECT_EQ(mode(folder / "public"), 0700u);
  EXPECT_EQ(mode(versions), 0700u);
  EXPECT_THAT(namesIn(versions), ::testing::ElementsAre(kRevision));

  // A complete folder is never checked or repaired again.
  std::filesystem::remove(folder / "lib/desktop");
  EXPECT_EQ(installBytes(versions, archive), folder);
  EXPECT_FALSE(std::filesystem::exists(folder / "lib/desktop"));
}

// One refusal case. An empty item list asks for bytes that are not a zip at all, because there is
// no bad entry to name.
struct BadArchive {
  const char* what;
  std::vector<ZipItem> items;
  std::string expected;  // the whole message, or its beginning when it ends in "..."
};

// The type bits 040000 mark a folder, so an entry is refused even when its name has no trailing
// slash.
ZipItem folderEntry(std::string name) {
  return unixItem(std::move(name), "", 040755);
}

// A maker of 0 means MS-DOS, where the folder mark is bit 0x10 of the external attributes and
// there is no Unix mode to go by.
ZipItem dosFolder(std::string name) {
  ZipItem item = unixItem(std::move(name), "");
  item.madeOn = 0;
  item.externalAttributes = 0x10;
  return item;
}

// The content is stored properly but its recorded checksum is replaced, so the damage can only be
// noticed by reading the data.
ZipItem damaged(std::string name) {
  ZipItem item = unixItem(std::move(name), "some bytes whose checksum is wrong");
  item.crcOverride = 0x12345678;
  return item;
}

std::vector<BadArchive> badArchives() {
  // The bad entry goes in third, after the build record and lib/desktop and before the page and
  // the runtime. For the duplicate case this puts the second lib/desktop behind the first.
  auto with = [](ZipItem bad) {
    auto items = goodPackage();
    items.insert(items.begin() + 2, std::move(bad));
    return items;
  };
  const std::string refused = "invalid file in booth package: ";
  return {
      {"parent folder", with(unixItem("../evil.txt", "x")), refused + "../evil.txt"},
      {"parent inside", with(unixItem("lib/../../evil.txt", "x")), refused + "lib/../../evil.txt"},
      {"absolute", with(unixItem("/etc/evil.txt", "x")), refused + "/etc/evil.txt"},
      {"backslash absolute", with(unixItem("\\evil.txt", "x")), refused + "\\evil.txt"},
      {"colon", with(unixItem("C:/evil.txt", "x")), refused + "C:/evil.txt"},
      {"stream colon", with(unixItem("lib/desktop:secret", "x")), refused + "lib/desktop:secret"},
      {"device name", with(unixItem("public/NUL", "x")), refused + "public/NUL"},
      {"device with extension", with(unixItem("com1.txt", "x")), refused + "com1.txt"},
      {"empty name", with(unixItem("", "x")), refused},
      {"folder entry", with(folderEntry("public/")), refused + "public/"},
      {"folder by type", with(folderEntry("public/fonts")), refused + "public/fonts"},
      {"MS-DOS folder", with(dosFolder("public/images")), refused + "public/images"},
      {"symbolic link", with(unixItem("public/link", "/etc/passwd", 0120777)), refused + "public/link"},
      {"named pipe", with(unixItem("public/pipe", "", 010644)), refused + "public/pipe"},
      {"device", with(unixItem("public/disk", "", 060644)), refused + "public/disk"},
      {"duplicate", with(unixItem("lib/desktop", "second copy")),
       "filesystem error: cannot create file: File exists..."},
      {"CRC damage", with(damaged("public/app.js")), "zip: checksum error"},
      {"not an archive", {}, "zip: not a valid zip file"},
  };
}

TEST(Install, RefusesEveryBadArchiveAndLeavesNothingBehind) {
  for (const auto& bad : badArchives()) {
    SCOPED_TRACE(bad.what);
    TempFolder temp;
    auto versions = temp / "versions";
    // 64 bytes of value 7 contain no zip structure, so opening the archive already fails.
    std::vector<std::byte> archive =
        bad.items.empty() ? std::vector<std::byte>(64, std::byte{7}) : buildZip(bad.items);
    try {
      installBytes(versions, archive);
      ADD_FAILURE() << "installed";
    } catch (const std::exception& failure) {
      std::string message = failure.what();
      // The three dots are a marker in the table and not part of the message, so they are cut off
      // before the beginnings are compared.
      if (bad.expected.ends_with("...")) {
        EXPECT_THAT(message, ::testing::StartsWith(bad.expected.substr(0, bad.expected.size() - 3)));
      } else {
        EXPECT_EQ(message, bad.expected);
      }
    }
    // This is checked after every refusal, including those that come when earlier entries of the
    // archive were good.
    EXPECT_THAT(leftovers(versions), ::testing::IsEmpty());
  }
}

TEST(Install, AcceptsRegularFilesWhateverTheirOtherBits) {
  // 0104755 is a regular file with the set-user bit, and the mode 0 on the next line has no type
  // at all. Both count as regular files.
  ZipItem setUser = unixItem("runtime/tool", "x", 0104755);
  ZipItem noType = unixItem("public/plain", "x", 0);
  ZipItem dosFile = unixItem("public/dos.txt", "x");
  dosFile.madeOn = 0;
  dosFile.externalAttributes = 0x20;  // archive bit
  ZipItem stored = unixItem("public/stored.txt", "stored bytes");
  stored.deflate = false;
  // The dot is dropped and ".." takes back "fonts", so the file lands at public/font.woff2.
  ZipItem dotted = unixItem("public/./fonts/../font.woff2", "font");
  auto items = goodPackage();
  for (auto& item : {setUser, noType, dosFile, stored, dotted}) {
    items.push_back(item);
  }
  TempFolder temp;
  auto folder = installBytes(temp / "versions", buildZip(items));
  EXPECT_EQ(readText(folder / "public/stored.txt"), "stored bytes");
  EXPECT_EQ(readText(folder / "public/font.woff2"), "font");
  EXPECT_TRUE(std::filesystem::exists(folder / "public/dos.txt"));
}

// An empty folder with the right name is not a complete install, so it is not reused. The install
// throws and leaves the folder as it was, with nothing added to it or beside it.
TEST(Install, AFolderMadeBySomethingElseIsNotReplaced) {
  TempFolder temp;
  auto versions = temp / "versions";
  std::filesystem::create_directories(versions / kRevision);
  EXPECT_THROW(installBytes(versions, buildZip(goodPackage())), std::exception);
  EXPECT_THAT(namesIn(versions), ::testing::ElementsAre(kRevision));
  EXPECT_THAT(namesIn(versions / kRevision), ::testing::IsEmpty());
}

TEST(Install, TwoInstallersOfTheSameRevisionBothSucceed) {
  // Enough entries that the two unpackings overlap.
  auto items = goodPackage();
  for (int i = 0; i < 300; ++i) {
    // The fill letter cycles through the alphabet: file 0 is all "a", file 25 all "z" and file 26
    // "a" again.
    items.push_back(
        unixItem("public/catalog/" + std::to_string(i) + ".json", std::string(2000, 'a' + i % 26)));
  }
  auto archive = buildZip(items);
  // The overlap depends on thread timing, so the race is run five times, each in a new folder.
  for (int round = 0; round < 5; ++round) {
    TempFolder temp;
    auto versions = temp / "versions";
    // Each thread writes only to its own slot, so no lock is needed, and the slots are read after
    // both threads have been joined.
    std::vector<std::string> failures(2);
    std::vector<std::thread> installers;
    for (int i = 0; i < 2; ++i) {
      installers.emplace_back([&, i] {
        // An exception that left the thread function would end the whole test program, so it is
        // kept as text for the check below.
        try {
          installBytes(versions, archive);
        } catch (const std::exception& failure) {
          failures[static_cast<std::size_t>(i)] = failure.what();
        }
      });
    }
    for (auto& installer : installers) {
      installer.join();
    }
    // An empty text means success. The installer that finishes second must accept the folder of
    // the first, and neither may leave a working folder behind.
    EXPECT_THAT(failures, ::testing::Each(""));
    EXPECT_THAT(namesIn(versions), ::testing::ElementsAre(kRevision));
    EXPECT_EQ(namesIn(versions / kRevision / "public/catalog").size(), 300u);
  }
}

TEST(EntryNames, LocalPathElementsFollowWindowsRules) {
  struct Case {
    const char* name;
    std::vector<std::string> elements;  // empty: refused
  };
  // Both slashes separate, and empty and "." parts vanish. "a/.." is refused because nothing
  // remains. Device names match in any case, with any extension and with a trailing space, as in
  // "con /x", but only as the whole stem: "CONSOLE" and "lpt10" are ordinary names. The
  // control-character name is split into two literals because "\x01b" would be read as one longer
  // hex escape.
  std::vector<Case> cases = {
      {"a/b.txt", {"a", "b.txt"}},
      {"a\\b.txt", {"a", "b.txt"}},
      {"a//b.txt", {"a", "b.txt"}},
      {"a/../b.txt", {"b.txt"}},
      {"./b.txt", {"b.txt"}},
      {"CONSOLE.txt", {"CONSOLE.txt"}},
      {"lpt10", {"lpt10"}},
      {"a/..", {}},
      {"..", {}},
      {"aux", {}},
      {"Aux.tar.gz", {}},
      {"lib/LPT9", {}},
      {"con /x", {}},
      {"a\x01"
       "b",
       {}},
      {"what?.txt", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto elements = launcher::localPathElements(c.name);
    // An empty list in the table stands for a refusal, which the function reports as no value and
    // not as an empty list.
    if (c.elements.empty()) {
      EXPECT_FALSE(elements.has_value());
    } else {
      EXPECT_EQ(elements, c.elements);
    }
  }
}

}  // namespace
}  // namespace pellora::testing

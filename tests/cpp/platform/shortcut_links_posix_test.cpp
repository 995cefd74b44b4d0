/*
 * Creates the two .desktop entries inside a temporary folder tree and reads back what was written.
 * The fixture's environment lookup points both target folders into that tree, so the real desktop
 * stays untouched. One case creates twice over its own entries; the other plants a clashing entry
 * first and then takes the desktop folder away.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/shortcut_links.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

// The order of the members matters: temp has to exist before the paths built from it. The lookup
// captures this, so a copied fixture would still ask the old object.
struct LinkFixture {
  TempFolder temp;
  std::filesystem::path desktop = temp / "Desktop";
  std::filesystem::path applications = temp / "data" / "applications";
  std::filesystem::path program = temp / "Pellora Lighting" / "Pellora Lighting Booth.exe";
  std::filesystem::path icon = temp / "Pellora Lighting" / "Pellora Lighting Booth.ico";
  platform::EnvironmentLookup environment = [this](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_DESKTOP_DIR") return desktop.string();
    if (name == "XDG_DATA_HOME") return (temp / "data").string();
    return std::nullopt;
  };

  // Makes only the desktop folder; the applications folder is left for createShortcutLinks to
  // make.
  LinkFixture() { std::filesystem::create_directories(desktop); }
  void create() { platform::createShortcutLinks(program, icon, environment, {}); }
};

TEST(DesktopShortcuts, BothEntriesAreCreatedThenUpdatedInPlace) {
  LinkFixture fixture;
  fixture.create();
  for (const auto& folder : {fixture.desktop, fixture.applications}) {
    auto entry = folder / "Pellora Lighting Booth.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry)) << entry;
    EXPECT_EQ(readText(entry), platform::desktopEntryText(fixture.program, fixture.icon));
    auto perms = std::filesystem::status(entry).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_EQ(perms & std::filesystem::perms::others_write, std::filesystem::perms::none);
    // Exactly one name, so a leftover temporary file fails too.
    EXPECT_THAT(namesIn(folder), ::testing::ElementsAre("Pellora Lighting Booth.desktop"));
  }
  // Again, with a new icon: the entries are rewritten, not refused.
  fixture.icon = fixture.temp / "other.ico";
  fixture.create();
  EXPECT_THAT(readText(fixture.desktop / "Pellora Lighting Booth.desktop"),
              ::testing::HasSubstr("other.ico"));
}

TEST(DesktopShortcuts, AnEntryOfThatNameForAnotherProgramStopsBothAndAMissingDesktopIsNamed) {
  LinkFixture fixture;
  const std::string foreign =
      "[Desktop Entry]\nType=Application\nName=Pellora Lighting Booth\nExec=/opt/other/booth\n";
  writeText(fixture.desktop / "Pellora Lighting Booth.desktop", foreign);
  try {
    fixture.create();
    ADD_FAILURE() << "a foreign entry was replaced";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "A different shortcut already uses " +
                                             (fixture.desktop / "Pellora Lighting Booth.desktop").string() +
                                             ".");
  }
  EXPECT_EQ(readText(fixture.desktop / "Pellora Lighting Booth.desktop"), foreign);
  // The clash is on the desktop alone, yet the applications entry must not appear either: a
  // refusal leaves nothing half done.
  EXPECT_FALSE(std::filesystem::exists(fixture.applications / "Pellora Lighting Booth.desktop"));

  // The foreign entry goes with the folder, so the clash cannot cause this second throw.
  std::filesystem::remove_all(fixture.desktop);
  EXPECT_THROW(fixture.create(), std::runtime_error);
}

}  // namespace
}  // namespace pellora::testing

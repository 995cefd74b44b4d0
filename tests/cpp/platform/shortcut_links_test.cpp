/*
 * Checks the texts and commands behind the shortcuts as plain values, without running PowerShell
 * or creating a shortcut. The PowerShell case decodes the encoded argument again and compares it
 * with the script, while the .desktop cases write an entry and parse the program back out of it.
 * The folder cases feed a made-up environment through lookup, and only they touch the disk, for
 * one user-dirs file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "common/base64.hpp"
#include "common/utf8_path.hpp"
#include "platform/shortcut_links.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

using ::testing::HasSubstr;

// The returned function owns the map, so it stays valid after the call. A variable set to "" comes
// back as an empty string and not as absent, which the XDG_DATA_HOME case below needs.
platform::EnvironmentLookup lookup(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
}

TEST(PowerShellShortcuts, TheScriptGoesAsBase64OfUtf16AndThePathsAsTheLastTwoVariables) {
  // "ab" becomes the bytes 61 00 62 00, low byte first, and those four give YQBiAA==. A character
  // outside ASCII is refused, which is why a path such as Zoë's travels in the environment and not
  // in the script.
  EXPECT_EQ(platform::encodePowerShellCommand("ab"), "YQBiAA==");
  EXPECT_THROW(platform::encodePowerShellCommand("caf\xc3\xa9"), std::invalid_argument);

  const std::filesystem::path root = utf8Path("C:\\Windows");
  const std::filesystem::path copy =
      utf8Path("C:\\Users\\Zo\xc3\xab\\AppData\\Local\\Pellora Lighting\\Pellora Lighting Booth.exe");
  const std::filesystem::path icon =
      utf8Path("C:\\Users\\Zo\xc3\xab\\AppData\\Local\\Pellora Lighting\\Pellora Lighting Booth.ico");
  // The inherited list already holds a stale target. It has to be dropped, not just followed by
  // the new one, or the child would get two values for one name.
  platform::ProcessOptions options = platform::shortcutCommand(
      root, {"PATH=C:\\Windows", "PELLORA_SHORTCUT_TARGET=stale", "TEMP=C:\\Temp"}, copy, icon);
  EXPECT_EQ(options.program, root / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe");
  ASSERT_EQ(options.arguments.size(), 4u);
  EXPECT_THAT(std::vector(options.arguments.begin(), options.arguments.begin() + 3),
              ::testing::ElementsAre("-NoProfile", "-NonInteractive", "-EncodedCommand"));
  EXPECT_TRUE(options.hidden);
  EXPECT_THAT(options.environment, ::testing::ElementsAre("PATH=C:\\Windows", "TEMP=C:\\Temp",
                                                          "PELLORA_SHORTCUT_TARGET=" + utf8Text(copy),
                                                          "PELLORA_SHORTCUT_ICON=" + utf8Text(icon)));

  auto decoded = base64::decode(options.arguments[3]);
  ASSERT_TRUE(decoded.has_value());
  std::string script;
  // Each character takes two bytes: the low one is the character, the high one must be zero.
  for (std::size_t i = 0; i < decoded->size(); i += 2) {
    EXPECT_EQ((*decoded)[i + 1], 0) << "not UTF-16 little-endian ASCII at byte " << i;
    script += static_cast<char>((*decoded)[i]);
  }
  EXPECT_EQ(script, platform::shortcutScript());
  // The $ names are PowerShell variables, still unexpanded in the script text.
  for (const char* text :
       {"Windows could not find the $folder folder.", "A different shortcut already uses $linkPath.",
        "'DesktopDirectory', 'Programs'", "'Pellora Lighting Booth.lnk'", "'Open Pellora Lighting Booth'",
        "$env:PELLORA_SHORTCUT_ICON + ',0'"}) {
    EXPECT_THAT(script, HasSubstr(text));
  }

  // The output is trimmed of its line breaks and blanks, then joined to the status by one space.
  EXPECT_EQ(platform::shortcutFailure("exit status 1", "\r\n  A different shortcut already uses X.\r\n"),
            "could not add the shortcuts: exit status 1 A different shortcut already uses X.");
}

TEST(DesktopEntries, TheExecLineGivesBackExactlyTheProgramItWasWrittenFor) {
  // Quotes, backticks, dollars and backslashes are special inside a quoted Exec argument, and %
  // starts a field code. The name with %% in it would lose a sign if the reader undid the doubling
  // once too often.
  for (std::string program : {"/home/ann/.local/share/Pellora Lighting/Pellora Lighting Booth.exe",
                              "/tmp/quote\"back`tick$HOME\\slash", "/tmp/100% sure/a%%b",
                              "/tmp/F\xc3\xaate de No\xc3\xabl", "/tmp/semi;colon & pipe|(paren)'single'"}) {
    SCOPED_TRACE(program);
    std::string text = platform::desktopEntryText(utf8Path(program), "/tmp/icon.ico");
    EXPECT_EQ(platform::desktopEntryProgram(text), program);
    EXPECT_THAT(text, HasSubstr("\nComment=Open Pellora Lighting Booth\n"));
    EXPECT_THAT(text, HasSubstr("\nIcon=/tmp/icon.ico\n"));
    EXPECT_THAT(text,
                ::testing::StartsWith("[Desktop Entry]\nType=Application\nName=Pellora Lighting Booth\n"));
  }
  // Path is the program's folder, written without quotes although it holds a space.
  EXPECT_EQ(
      platform::desktopEntryText("/opt/a b/booth", "/i.ico").find("\nPath=/opt/a b\n") != std::string::npos,
      true);
  // A line break would end the Exec line and let the rest of the path pass for another key.
  EXPECT_THROW(platform::desktopEntryText("/tmp/line\nbreak", "/i.ico"), std::runtime_error);

  EXPECT_EQ(platform::desktopEntryProgram("[Desktop Entry]\nExec=/usr/bin/other --flag %U\n"),
            "/usr/bin/other");
  // An Exec line counts only inside [Desktop Entry]; the one in the other group is ignored and the
  // result is empty.
  EXPECT_EQ(platform::desktopEntryProgram("[Other Group]\nExec=/x\n[Desktop Entry]\nName=n\n"), "");
  EXPECT_EQ(platform::desktopEntryProgram("not an entry"), "");
}

TEST(DesktopEntries, TheFoldersFollowTheXdgVariablesThenTheUserDirsFileThenHome) {
  TempFolder temp;
  writeText(temp / "config" / "user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  const std::string home = (temp / "home").string();
  const std::string config = (temp / "config").string();
  EXPECT_EQ(platform::desktopFolder(lookup({{"XDG_DESKTOP_DIR", "/d"}, {"HOME", home}})), "/d");
  EXPECT_EQ(platform::desktopFolder(lookup({{"XDG_CONFIG_HOME", config}, {"HOME", home}})),
            temp / "home" / "Schreibtisch");
  // Nothing here creates the home folder, so this answer is a path put together from HOME, not a
  // folder that was found.
  EXPECT_EQ(platform::desktopFolder(lookup({{"HOME", home}})), temp / "home" / "Desktop");
  EXPECT_EQ(platform::desktopFolder(lookup({})), "");
  EXPECT_EQ(platform::applicationsFolder(lookup({{"XDG_DATA_HOME", "/data"}, {"HOME", home}})),
            "/data/applications");
  // An empty variable counts as unset and falls through to HOME.
  EXPECT_EQ(platform::applicationsFolder(lookup({{"XDG_DATA_HOME", ""}, {"HOME", home}})),
            temp / "home" / ".local" / "share" / "applications");
  EXPECT_EQ(platform::applicationsFolder(lookup({})), "");
}

}  // namespace
}  // namespace pellora::testing

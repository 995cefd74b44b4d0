/*
 * Checks the step that offers shortcuts and keeps the launcher's copy in the data folder current.
 * ShortcutFixture lays out the folders and replaces the dialog and the link maker with recorders,
 * and its configure method runs the step and returns the error text. The choice file carries the
 * user's decision from one start to the next, so the tests set it beforehand and compare it
 * afterwards. The last test covers the file replacement on its own, including a failed one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "launcher/shortcuts.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {
namespace {

using ::testing::HasSubstr;

// A data folder and a revision folder with an icon; the running launcher is a file elsewhere.
struct ShortcutFixture {
  // Comes first because the paths below are built from it, and members are initialised in the
  // order of their declaration.
  TempFolder temp;
  std::filesystem::path data = temp / "data";
  std::filesystem::path revision = temp / "revision";
  std::filesystem::path downloaded = temp / "Downloads" / "Pellora Lighting Booth.exe";
  // The file the launcher is said to run from. It starts as the download, and a test sets it to
  // launcherCopy() to play a start through the shortcut.
  std::filesystem::path running = downloaded;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> linksMade;
  // When not empty, the link maker throws this text and records nothing.
  std::string linkFailure;
  platform::RecordingDialog dialog;

  ShortcutFixture() {
    writeText(revision / "public" / "favicon.ico", "icon of this revision");
    writeText(downloaded, "newest launcher");
    std::filesystem::create_directories(data);
  }

  std::filesystem::path choiceFile() const { return data / "shortcuts-choice.txt"; }
  std::filesystem::path launcherCopy() const { return data / "Pellora Lighting Booth.exe"; }
  std::filesystem::path iconCopy() const { return data / "Pellora Lighting Booth.ico"; }
  // A missing file gives nullopt and an empty one gives "", so a test can tell "never written"
  // from "written empty".
  std::optional<std::string> fileText(const std::filesystem::path& file) const {
    return std::filesystem::exists(file) ? std::optional(readText(file)) : std::nullopt;
  }

  // The step's error text, or "" when it succeeded.
  std::string configure(bool createWithoutAsking) {
    // The lambdas hold this fixture's pointer and read its members when called, so changes made to
    // running or linkFailure before configure take effect.
    launcher::ShortcutSystem system{
        .runningLauncher = [this] { return running; },
        .createLinks =
            [this](const std::filesystem::path& launcherCopy, const std::filesystem::path& iconCopy) {
              if (!linkFailure.empty()) {
                throw std::runtime_error(linkFailure);
              }
              linksMade.emplace_back(launcherCopy, iconCopy);
            },
    };
    try {
      launcher::configureShortcuts(data, revision, createWithoutAsking, dialog, system);
      return "";
    } catch (const std::exception& error) {
      return error.what();
    }
  }
};

TEST(Shortcuts, TheChoiceFileAndTheStartDecideWhatIsAskedCopiedAndLinked) {
  struct Case {
    const char* name;
    std::optional<std::string> choice;  // before the start
    bool forced;                        // "--create-shortcuts"
    int answer;                         // to the question, if asked
    bool startedFromCopy;
    bool asked;
    std::optional<std::string> choiceAfter;
    std::optional<std::string> launcherCopyAfter;
    bool linked;
  };
  const std::string old = "older launcher";
  const std::string newest = "newest launcher";
  // An absent or empty choice file leaves the question open, and any answer but Yes, such as the 2
  // of a closed box, is stored as "skip". The stored word must match exactly: "installed\n"
  // neither asks nor refreshes the copy. A plain "installed" refreshes the launcher copy but makes
  // no links, and a forced start makes them without asking.
  const std::vector<Case> cases = {
      {"first start, No", std::nullopt, false, platform::kAnswerNo, false, true, "skip", std::nullopt, false},
      {"first start, box closed", "", false, 2, false, true, "skip", std::nullopt, false},
      {"first start, Yes", std::nullopt, false, platform::kAnswerYes, false, true, "installed", newest, true},
      {"installed, started from Downloads", "installed", false, 0, false, false, "installed", newest, false},
      {"installed, started through the shortcut", "installed", false, 0, true, false, "installed", old,
       false},
      {"skip, then --create-shortcuts", "skip", true, 0, false, false, "installed", newest, true},
      {"installed with a line end", "installed\n", false, 0, false, false, "installed\n", old, false},
      {"anything else", "later", false, 0, false, false, "later", old, false},
      {"--create-shortcuts from the copy", std::nullopt, true, 0, true, false, "installed", old, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShortcutFixture fixture;
    fixture.dialog.answer = c.answer;
    if (c.choice) {
      writeText(fixture.choiceFile(), *c.choice);
    }
    writeText(fixture.launcherCopy(), old);
    if (c.startedFromCopy) {
      fixture.running = fixture.launcherCopy();
    }
    std::filesystem::remove(fixture.launcherCopy());
    // Rows that end with the old copy also begin with it, which shows that the step left the file
    // alone, for instance when the launcher runs from that very copy. The other rows begin without
    // one, so "newest launcher" there can only come from the step.
    if (c.launcherCopyAfter == old) {
      writeText(fixture.launcherCopy(), old);
    }

    EXPECT_EQ(fixture.configure(c.forced), "");
    if (c.asked) {
      ASSERT_EQ(fixture.dialog.shown.size(), 1u);
      EXPECT_EQ(fixture.dialog.shown[0].text, "Add shortcuts to your Desktop and Start Menu?");
      EXPECT_EQ(fixture.dialog.shown[0].flags, 292u);
    } else {
      EXPECT_THAT(fixture.dialog.shown, ::testing::IsEmpty());
    }
    EXPECT_EQ(fixture.fileText(fixture.choiceFile()), c.choiceAfter);
    EXPECT_EQ(fixture.fileText(fixture.launcherCopy()), c.launcherCopyAfter);
    if (c.linked) {
      EXPECT_EQ(fixture.fileText(fixture.iconCopy()), "icon of this revision");
      ASSERT_EQ(fixture.linksMade.size(), 1u);
      EXPECT_EQ(fixture.linksMade[0].first, fixture.launcherCopy());
      EXPECT_EQ(fixture.linksMade[0].second, fixture.iconCopy());
    } else {
      // Without linking there is no icon either, even in the row where the launcher copy is
      // refreshed.
      EXPECT_FALSE(std::filesystem::exists(fixture.iconCopy()));
      EXPECT_THAT(fixture.linksMade, ::testing::IsEmpty());
    }
    EXPECT_THAT(namesIn(fixture.data), ::testing::Not(::testing::Contains(HasSubstr(".shortcut-"))));
  }
}

TEST(Shortcuts, AFailureLeavesTheChoiceAsItWasSoTheQuestionComesBackOnlyIfItWasOpen) {
  for (std::optional<std::string> choice :
       {std::optional<std::string>(), std::optional<std::string>("skip")}) {
    ShortcutFixture fixture;
    fixture.dialog.answer = platform::kAnswerYes;
    fixture.linkFailure = "could not add the shortcuts: exit status 1 A different shortcut already uses X.";
    if (choice) {
      writeText(fixture.choiceFile(), *choice);
    }
    // With no choice file the question is asked and answered Yes; with "skip" the start is forced.
    // Both ways reach the link maker, which fails.
    EXPECT_EQ(fixture.configure(choice.has_value()), fixture.linkFailure);
    // The choice may be written only after the links are made. An earlier write would record
    // "installed" without any shortcuts.
    EXPECT_EQ(fixture.fileText(fixture.choiceFile()), choice);
    // The copies may already be in place; the next attempt replaces them.
    EXPECT_EQ(fixture.fileText(fixture.launcherCopy()), "newest launcher");
  }
}

TEST(Shortcuts, ErrorsOfTheQuestionTheChoiceFileAndTheCopiesAreReported) {
  {
    struct FailingDialog : platform::Dialog {
      // Returns an answer together with an error text. The step must raise the error and not read
      // the 0 as No, which would store "skip" and end the question for good.
      platform::DialogResult show(std::string_view, unsigned) override { return {0, "no desktop session"}; }
    } failing;
    ShortcutFixture fixture;
    launcher::ShortcutSystem system{.runningLauncher = [&] { return fixture.running; }, .createLinks = {}};
    EXPECT_THROW(
        {
          try {
            launcher::configureShortcuts(fixture.data, fixture.revision, false, failing, system);
          } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "no desktop session");
            // Thrown again so that EXPECT_THROW still sees the exception after its text was
            // compared.
            throw;
          }
        },
        std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(fixture.choiceFile()));
  }
  {
    ShortcutFixture fixture;
    std::filesystem::create_directories(fixture.choiceFile());  // unreadable as a file
    EXPECT_THAT(fixture.configure(false), HasSubstr("shortcuts-choice.txt"));
    // A choice file that cannot be read is an error, not an open question, so no dialog may
    // appear.
    EXPECT_THAT(fixture.dialog.shown, ::testing::IsEmpty());
  }
  {
    ShortcutFixture fixture;
    // With the icon missing the copy step fails, and neither the links nor the choice may follow.
    std::filesystem::remove(fixture.revision / "public" / "favicon.ico");
    EXPECT_THAT(fixture.configure(true),
                ::testing::StartsWith("could not copy Pellora Lighting Booth.ico: "));
    EXPECT_THAT(fixture.linksMade, ::testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(fixture.choiceFile()));
  }
}

TEST(Shortcuts, AReplacedFileIsWholeAndNoTemporaryCopyIsLeft) {
  TempFolder temp;
  writeText(temp / "source.ico", "new icon");
  writeText(temp / "target" / "copy.ico", "old icon");
  launcher::replaceShortcutFile(temp / "source.ico", temp / "target" / "copy.ico");
  EXPECT_EQ(readText(temp / "target" / "copy.ico"), "new icon");
  EXPECT_THAT(namesIn(temp / "target"), ::testing::ElementsAre("copy.ico"));

  try {
    launcher::replaceShortcutFile(temp / "missing.ico", temp / "target" / "copy.ico");
    // Without this line a call that did not throw would pass unnoticed.
    ADD_FAILURE() << "a missing source was copied";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("could not copy copy.ico: "));
  }
  // The target keeps the content of the first, successful replacement, so a failed copy must not
  // touch it or leave a temporary file beside it.
  EXPECT_EQ(readText(temp / "target" / "copy.ico"), "new icon");
  EXPECT_THAT(namesIn(temp / "target"), ::testing::ElementsAre("copy.ico"));
}

}  // namespace
}  // namespace pellora::testing

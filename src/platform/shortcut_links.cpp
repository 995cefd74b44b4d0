/*
 * Prepares what is needed to add shortcuts to the program, but starts no process and writes no
 * file itself. For Windows it wraps a fixed PowerShell script in a ready process description, with
 * the paths handed over through the environment. For Linux it produces the text of a desktop
 * entry, reads the program path back out of such text, and works out the folders where entries
 * belong. Writing and reading an entry mirror each other, so a change to the escaping on one side
 * needs the same change on the other.
 */
#include "platform/shortcut_links.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/base64.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"

namespace pellora::platform {

// --- Windows PowerShell ---

const std::string& shortcutScript() {
  // Both links are checked before either is written, so a conflict changes nothing. PowerShell's
  // -ne compares text without regard to letter case, as Windows compares paths.
  static const std::string script =
      "$ErrorActionPreference = 'Stop'\n"
      "$shell = New-Object -ComObject WScript.Shell\n"
      "$target = $env:PELLORA_SHORTCUT_TARGET\n"
      "$links = @()\n"
      "foreach ($folder in 'DesktopDirectory', 'Programs') {\n"
      "  $path = [Environment]::GetFolderPath($folder)\n"
      "  if (-not $path) { throw \"Windows could not find the $folder folder.\" }\n"
      "  $linkPath = Join-Path $path 'Pellora Lighting Booth.lnk'\n"
      "  $link = $shell.CreateShortcut($linkPath)\n"
      "  if ((Test-Path -LiteralPath $linkPath) -and ($link.TargetPath -ne $target)) {\n"
      "    throw \"A different shortcut already uses $linkPath.\"\n"
      "  }\n"
      "  $links += $link\n"
      "}\n"
      "foreach ($link in $links) {\n"
      "  $link.TargetPath = $target\n"
      "  $link.WorkingDirectory = Split-Path -Parent $target\n"
      "  $link.IconLocation = $env:PELLORA_SHORTCUT_ICON + ',0'\n"
      "  $link.Description = 'Open Pellora Lighting Booth'\n"
      "  $link.Save()\n"
      "}\n";
  return script;
}

// PowerShell's -EncodedCommand expects base64 over little-endian UTF-16. For ASCII that is each
// byte followed by a zero, so '$' becomes 24 00 in hex. Any other byte would turn into a wrong
// character this way, hence the exception.
std::string encodePowerShellCommand(const std::string& asciiScript) {
  std::vector<std::uint8_t> utf16;
  utf16.reserve(asciiScript.size() * 2);
  for (char c : asciiScript) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      throw std::invalid_argument("the PowerShell script must be ASCII");
    }
    utf16.push_back(static_cast<std::uint8_t>(c));
    utf16.push_back(0);
  }
  return base64::encode(utf16);
}

ProcessOptions shortcutCommand(const std::filesystem::path& systemRoot, std::vector<std::string> environment,
                               const std::filesystem::path& program, const std::filesystem::path& icon) {
  ProcessOptions options;
  options.program = systemRoot / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe";
  options.arguments = {"-NoProfile", "-NonInteractive", "-EncodedCommand",
                       encodePowerShellCommand(shortcutScript())};
  // The paths travel as variables and not inside the script, so quotes, dollar signs or accented
  // letters in them cannot alter its syntax, and the script stays constant and pure ASCII. The
  // environment is a by-value copy, so the caller's own list is unaffected.
  setVariable(environment, "PELLORA_SHORTCUT_TARGET", utf8Text(program));
  setVariable(environment, "PELLORA_SHORTCUT_ICON", utf8Text(icon));
  options.environment = std::move(environment);
  options.hidden = true;
  return options;
}

std::string shortcutFailure(const std::string& howItEnded, const std::string& output) {
  return "could not add the shortcuts: " + howItEnded + " " + std::string(text::jsTrim(output));
}

// --- Desktop entries ---

namespace {

// A value in an entry: the general string escapes of the desktop entry format.
std::string escapeValue(std::string_view value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\\') {
      escaped += "\\\\";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string unescapeValue(std::string_view value) {
  std::string plain;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is. Below, an unknown
    // escape yields its second character, which is also how a doubled backslash becomes a single
    // one.
    if (value[i] != '\\' || i + 1 == value.size()) {
      plain += value[i];
      continue;
    }
    char next = value[++i];
    plain += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return plain;
}

// An entry is read line by line, so a line break in a path would cut the value short and turn the
// rest into a line of its own.
void refuseLineBreaks(const std::string& text) {
  if (text.find_first_of("\r\n") != std::string::npos) {
    throw std::runtime_error("a shortcut cannot open a path with a line break: " + text);
  }
}

// One argument of an Exec line, always quoted; inside the quotes ", `, $ and \ take a backslash and a
// literal % is written %%.
std::string quoteExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // For example, /opt/a$b 5% becomes "/opt/a\$b 5%%", with the quotes included. The percent sign
    // is doubled because a single one starts a field code.
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// XDG_DESKTOP_DIR="$HOME/Desktop" from user-dirs.dirs; only "$HOME/..." and absolute values count.
std::optional<std::filesystem::path> userDirsDesktop(const EnvironmentLookup& lookup,
                                                     const std::string& home) {
  // Without XDG_CONFIG_HOME the file is looked up in .config under home. If it cannot be opened,
  // the loop ends at once and the result is empty.
  auto config = nonEmptyVariable(lookup, "XDG_CONFIG_HOME");
  std::filesystem::path file = (config ? utf8Path(*config) : utf8Path(home) / ".config") / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
  while (std::getline(in, line)) {
    if (!line.starts_with(key) || !line.ends_with('"')) {
      continue;
    }
    // Cuts out the text between the quotes. If the line is nothing but the key, its one quote
    // passes both tests above and the count wraps to the largest value; substr then returns an
    // empty string, which matches neither form below.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME/")) {
      // Skips the six characters of "$HOME/" with the slash, because joining a path that starts
      // with a slash would discard home.
      return utf8Path(home) / utf8Path(value.substr(6));
    }
    if (value.starts_with("/")) {
      return utf8Path(value);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string desktopEntryText(const std::filesystem::path& program, const std::filesystem::path& icon) {
  std::string programText = utf8Text(program);
  std::string iconText = utf8Text(icon);
  refuseLineBreaks(programText);
  refuseLineBreaks(iconText);
  // The Exec path goes through two layers, first the argument quoting and then the value escaping,
  // so one backslash in the path ends up as four. Path and Icon are plain values and get only the
  // second layer.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Pellora Lighting Booth\n"
         "Comment=" +
         std::string(kShortcutDescription) + "\nExec=" + escapeValue(quoteExecArgument(programText)) +
         "\nPath=" + escapeValue(utf8Text(program.parent_path())) + "\nIcon=" + escapeValue(iconText) +
         "\nTerminal=false\nCategories=AudioVideo;\n";
}

// Returns the program of the first Exec line in the main group, or an empty string if there is
// none. The layers come off in reverse order: value escapes, then quoting, then doubled percent
// signs.
std::string desktopEntryProgram(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool inMainGroup = false;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) {
      // Other groups, such as desktop actions, can have Exec lines of their own, which must not be
      // taken for the main one.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup || !line.starts_with("Exec=")) {
      continue;
    }
    std::string command = unescapeValue(std::string_view(line).substr(5));
    std::string program;
    std::size_t i = 0;
    if (command.starts_with('"')) {
      for (i = 1; i < command.size() && command[i] != '"'; ++i) {
        // The character after a backslash is taken literally, so an escaped quote does not end the
        // argument.
        if (command[i] == '\\' && i + 1 < command.size()) {
          ++i;
        }
        program += command[i];
      }
    } else {
      program = command.substr(0, command.find(' '));
    }
    // The search resumes after the percent sign that was kept, so it is not paired again: four in
    // a row become two, not one.
    for (std::size_t at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1)) {
      program.erase(at, 1);
    }
    return program;
  }
  return "";
}

// The environment variable wins over user-dirs.dirs, and Desktop under home is the last resort. An
// empty path means that HOME is unset or empty too.
std::filesystem::path desktopFolder(const EnvironmentLookup& lookup) {
  if (auto explicitFolder = nonEmptyVariable(lookup, "XDG_DESKTOP_DIR")) {
    return utf8Path(*explicitFolder);
  }
  auto home = nonEmptyVariable(lookup, "HOME");
  if (!home) {
    return {};
  }
  if (auto configured = userDirsDesktop(lookup, *home)) {
    return *configured;
  }
  return utf8Path(*home) / "Desktop";
}

std::filesystem::path applicationsFolder(const EnvironmentLookup& lookup) {
  auto data = xdgDataHome(lookup);
  // As in desktopFolder, an empty path tells the caller that no folder could be determined.
  return data ? *data / "applications" : std::filesystem::path();
}

}  // namespace pellora::platform

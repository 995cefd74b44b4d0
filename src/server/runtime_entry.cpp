/*
 * Turns the command line into a RuntimeCommand and fills the process environment from .env files.
 * parseRuntimeCommand resolves paths and works out the role from their last names; it only
 * collects the env files, in argument order, and leaves loading them to its caller. loadEnvFile
 * reads one file, has parseEnvFile split it into pairs and passes each pair to setVariable. A
 * variable that is already set is kept, so the starting environment wins over the files.
 */
#include "server/runtime_entry.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.hpp"
#include "common/utf8_path.hpp"

namespace pellora::server {

namespace {

constexpr const char* kUsage =
    "Usage: pellora-booth [--env-file-if-exists=.env] <server | lib/console | lib/desktop>";

// A line of a .env file may end in a carriage return.
std::string_view trimmed(std::string_view text) {
  return text::trimmedOf(text, " \t\r");
}

void setVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
  // _putenv_s overwrites an existing value, so presence has to be tested first.
  if (std::getenv(name.c_str()) == nullptr) {
    _putenv_s(name.c_str(), value.c_str());
  }
#else
  // The final 0 forbids overwriting, which gives the same rule as the getenv test in the Windows
  // branch.
  setenv(name.c_str(), value.c_str(), 0);
#endif
}

}  // namespace

RuntimeCommand parseRuntimeCommand(const std::vector<std::string>& arguments,
                                   const std::filesystem::path& workingDir) {
  RuntimeCommand command;
  std::optional<std::string> entry;
  for (const auto& argument : arguments) {
    constexpr std::string_view envOption = "--env-file-if-exists=";
    if (argument.starts_with(envOption)) {
      // With workingDir /booth, ".env" becomes /booth/.env; an absolute path replaces workingDir,
      // because that is how the path operator / joins.
      command.envFiles.push_back(workingDir / utf8Path(argument.substr(envOption.size())));
    } else if (argument.starts_with("-") || entry) {
      throw std::runtime_error(kUsage);
    } else {
      entry = argument;
    }
  }
  // Covers both a command line with options only and an empty string passed as the entry.
  if (!entry || entry->empty()) {
    throw std::runtime_error(kUsage);
  }
  command.entry = (workingDir / utf8Path(*entry)).lexically_normal();
  std::filesystem::path path = command.entry;
  // A trailing slash survives normalisation and leaves an empty filename. Taking the parent turns
  // /booth/lib/console/ into /booth/lib/console, so the names below are found; command.entry keeps
  // its slash.
  if (path.filename().empty()) {
    path = path.parent_path();
  }
  std::string name = path.filename().string();
  std::string parent = path.parent_path().filename().string();
  // The root is one level above "server" but two above a "lib" entry: /booth/server and
  // /booth/lib/desktop both give /booth.
  if (name == "server") {
    command.role = RuntimeRole::console;
    command.packageRoot = path.parent_path();
  } else if (parent == "lib" && (name == "console" || name == "desktop")) {
    command.role = name == "console" ? RuntimeRole::console : RuntimeRole::desktop;
    command.packageRoot = path.parent_path().parent_path();
  } else {
    throw std::runtime_error(kUsage);
  }
  return command;
}

std::vector<std::pair<std::string, std::string>> parseEnvFile(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> variables;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = trimmed(text.substr(at, end - at));
    // On a last line without a line feed this lands one past text.size(), which ends the loop.
    at = end + 1;
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.starts_with("export ")) {
      line = trimmed(line.substr(7));
    }
    // Only the first "=" separates, so A=b=c gives the value b=c.
    auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    std::string name(trimmed(line.substr(0, equals)));
    std::string_view raw = trimmed(line.substr(equals + 1));
    std::string value;
    char quote = raw.empty() ? '\0' : raw.front();
    // The search starts at 1 to skip the opening quote. Text after the closing quote is dropped;
    // without a closing quote the value is read as unquoted and keeps its quote character.
    std::size_t closing =
        (quote == '"' || quote == '\'' || quote == '`') ? raw.find(quote, 1) : std::string_view::npos;
    if (closing != std::string_view::npos) {
      std::string_view inner = raw.substr(1, closing - 1);
      if (quote == '"') {
        for (std::size_t i = 0; i < inner.size(); ++i) {
          // Only the pair \n is translated; any other backslash is copied as it stands.
          if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == 'n') {
            value += '\n';
            ++i;
          } else {
            value += inner[i];
          }
        }
      } else {
        value = std::string(inner);
      }
    } else {
      // A "#" starts a comment only after a space: a#b stays whole, while "a #b" gives a. With no
      // match, substr takes the rest of the line.
      auto comment = raw.find(" #");
      value = std::string(trimmed(raw.substr(0, comment)));
    }
    if (!name.empty()) {
      variables.emplace_back(std::move(name), std::move(value));
    }
  }
  return variables;
}

void loadEnvFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The pairs own their strings, so they outlive the temporary text they were cut from.
  for (const auto& [name, value] : parseEnvFile(text.str())) {
    setVariable(name, value);
  }
}

}  // namespace pellora::server

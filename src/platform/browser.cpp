/*
 * Checks the address, builds the platform's opener command and starts it, turning any standard
 * exception from the start into false.
 */
#include "platform/browser.hpp"

#include <cstdlib>
#include <stdexcept>

#include "platform/process.hpp"

namespace pellora::platform {

bool openBrowser(std::string_view address, const std::vector<std::string>& environment) {
  // The opener hands the text to whatever the system associates with it; only a web address may go.
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    return false;
  }
  ProcessOptions options;
#if defined(_WIN32)
  // Read from this process's own environment, not from the one passed to the opener.
  const char* systemRoot = std::getenv("SystemRoot");
  options.program =
      std::filesystem::path(systemRoot != nullptr ? systemRoot : "C:\\Windows") / "System32" / "rundll32.exe";
  options.arguments = {"url.dll,FileProtocolHandler", std::string(address)};
#elif defined(__APPLE__)
  options.program = "/usr/bin/open";
  options.arguments = {std::string(address)};
#else
  options.program = "xdg-open";
  options.arguments = {std::string(address)};
#endif
  options.environment = environment;
  options.hidden = true;
  try {
    startDetached(options);
    // True means only that the opener started, not that a page appeared.
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pellora::platform

// Opening the user's default browser on the console's address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellora::platform {

// Starts the system's opener (rundll32's URL handler on Windows, "open" on macOS, "xdg-open"
// elsewhere) detached, with no standard streams, and does not wait for it. The opener gets only
// `environment`, so the caller decides what it may see. False when the address is not an http(s)
// address or the opener could not be started.
bool openBrowser(std::string_view address, const std::vector<std::string>& environment);

}  // namespace pellora::platform

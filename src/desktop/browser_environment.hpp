// What the browser opener may see of our environment: nothing of the booth's own configuration
// (PELLORA_* variables, the message channel) and nothing loaded from ".env", where the booth's
// secrets live.
#pragma once

#include <string>
#include <vector>

namespace pellora::desktop {

std::vector<std::string> browserEnvironment(const std::vector<std::string>& environment,
                                            const std::vector<std::string>& envFileNames);

}  // namespace pellora::desktop

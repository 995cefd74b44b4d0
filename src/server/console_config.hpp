// The console's start options, read from the environment at start-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace pellora::server {

struct ConsoleConfig {
  std::string host = "0.0.0.0";
  std::uint16_t port = 4173;
  std::filesystem::path dataDir;    // the state folder, absolute
  std::filesystem::path publicDir;  // the interface's static files
  std::optional<std::string> publicOrigin;
  std::string adminUsername = "admin";
  std::optional<std::string> adminPassword;
  std::optional<std::string> triggerKey;
  std::optional<std::string> workspaceUrl;
  bool sample = false;
  std::optional<std::string> youtubeKey;
  // Only the tests shorten this (PELLORA_REQUEST_TIMEOUT_MS), to see a stalled request answered
  // without waiting the full ten seconds.
  std::chrono::milliseconds requestTimeout{10000};
  // Where Art-Net and DDP frames are sent; the tests set PELLORA_ARTNET_PORT and PELLORA_DDP_PORT.
  std::uint16_t artNetPort = 6454;
  std::uint16_t ddpPort = 4048;
  // The update hand-over from the console process that ran before an update restart.
  std::optional<json::Value> resume;
};

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvironmentLookup processEnvironment();

// Reads PELLORA_HOST, PELLORA_PORT, PELLORA_DATA_DIR, PELLORA_ORIGIN, PELLORA_ADMIN_USER,
// PELLORA_ADMIN_PASSWORD, PELLORA_TRIGGER_KEY, PELLORA_WORKSPACE_URL, PELLORA_SAMPLE_SHOW,
// PELLORA_YOUTUBE_API_KEY (and PELLORA_REQUEST_TIMEOUT_MS). Relative folders are resolved against
// `workingDir`. Throws std::runtime_error with the sentence that stops start-up.
ConsoleConfig readConsoleConfig(const EnvironmentLookup& environment, const std::filesystem::path& workingDir,
                                const std::filesystem::path& publicDir);

// The port as a browser-side Number() would read the text: surrounding white space ignored, empty
// text is 0; nullopt unless the value is a whole number from 0 to 65535.
std::optional<std::uint16_t> parsePort(std::string_view text);

// The origin ("scheme://host[:port]", default port left out) of an http or https address.
std::optional<std::string> originOf(std::string_view address);

}  // namespace pellora::server

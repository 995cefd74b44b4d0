// Installed releases for the selector and supervisor tests, with a fake booth as their runtime.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace pellora::testing {

inline constexpr const char* kTestTarget = "test-x64";

struct ReleaseSpec {
  std::string revision = {};
  std::string date = "2026-11-27T10:33:02-06:00";
  std::optional<std::string> target = std::string(kTestTarget);
  bool inAppUpdates = true;
  json::Value behaviour = nullptr;  // for the fake booth; null: no runtime at all
};

// Writes booth-build.json, lib/desktop and, with a behaviour, runtime/pellora-booth (the fake booth).
void makeRelease(const std::filesystem::path& root, const ReleaseSpec& spec);

// The fake booth's steps: {"do":"send","message":...}, {"do":"exit","code":n}, {"do":"sleep",...},
// {"do":"until","type":"stop"}.
json::Value send(json::Value message);
json::Value untilMessage(const char* type);
json::Value exitWith(int code);
json::Value sleepFor(double seconds);
json::Value killItself();
json::Value behaviour(const char* name, json::Array first, json::Array withRevision = {});

}  // namespace pellora::testing

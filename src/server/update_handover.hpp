// The update hand-over: what one console process passes to the next across an update restart, so
// that browsers stay signed in, Live control stays where it was and the rig keeps its look. It
// travels as versioned JSON that the desktop supervisor relays unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/json.hpp"
#include "output/output_manager.hpp"
#include "server/access/sessions.hpp"

namespace pellora::server {

inline constexpr int kHandoverVersion = 1;

struct UpdateHandover {
  std::unordered_map<std::string, Session> sessions;
  std::optional<std::string> controllerToken;
  std::int64_t revision = 0;
  std::int64_t sequence = 0;
  output::OutputHandover output;
};

json::Value handoverToJson(const UpdateHandover& handover);
// Throws std::runtime_error for a hand-over of another version or shape.
UpdateHandover handoverFromJson(const json::Value& value);

}  // namespace pellora::server

/*
 * Converts the update hand-over to JSON and back. Both directions have to agree on member names
 * and on `kHandoverVersion`, since the two ends may be different builds. Reading is strict about
 * the version and throws on a mismatch, but lenient about the counters, the controller token and
 * the transport, where an unusable value leaves a default.
 */
#include "server/update_handover.hpp"

#include <stdexcept>

namespace pellora::server {

json::Value handoverToJson(const UpdateHandover& handover) {
  json::Object sessions;
  for (const auto& [token, session] : handover.sessions) sessions[token] = sessionToJson(session);
  json::Object out{
      {"version", kHandoverVersion},
      {"sessions", std::move(sessions)},
      {"controllerToken", handover.controllerToken ? json::Value(*handover.controllerToken) : nullptr},
      {"revision", handover.revision},
      {"sequence", handover.sequence},
      {"transport", handover.output.transport ? json::Value(output::transportName(*handover.output.transport))
                                              : json::Value(nullptr)}};
  // Left out when there is no look, unlike the token and transport, which are written as null.
  if (handover.output.look) out["look"] = playback::handoffLookToJson(*handover.output.look);
  return out;
}

UpdateHandover handoverFromJson(const json::Value& value) {
  const json::Value* version = json::member(value, "version");
  // Tested before any other member is read, so a layout of another version is never half
  // interpreted.
  if (!value.is_object() || !version || !json::isNumber(*version) ||
      json::toNumber(*version) != kHandoverVersion) {
    throw std::runtime_error("The update hand-over is not one this console can read.");
  }
  UpdateHandover handover;
  if (const json::Value* sessions = json::member(value, "sessions"); sessions && sessions->is_object()) {
    for (const auto& entry : sessions->get_object()) {
      handover.sessions[std::string(entry.key())] = sessionFromJson(entry.value());
    }
  }
  if (const json::Value* token = json::member(value, "controllerToken")) {
    if (const auto text = json::stringOf(*token)) handover.controllerToken = std::string(*text);
  }
  const auto whole = [&value](std::string_view key) -> std::int64_t {
    const json::Value* number = json::member(value, key);
    // A missing, fractional or non-numeric counter becomes 0: 12 is kept, 12.5 is not.
    return number && json::isWhole(*number) ? static_cast<std::int64_t>(json::toNumber(*number)) : 0;
  };
  handover.revision = whole("revision");
  handover.sequence = whole("sequence");
  if (const json::Value* transport = json::member(value, "transport")) {
    const auto name = json::stringOf(*transport);
    // `name` is empty for null, so neither comparison matches and the transport stays as
    // constructed; an unknown name ends the same way. A new transport needs a line here to survive
    // an update.
    if (name == "ethernet") handover.output.transport = output::Transport::ethernet;
    if (name == "usb") handover.output.transport = output::Transport::usb;
  }
  if (const json::Value* look = json::member(value, "look")) {
    handover.output.look = playback::handoffLookFromJson(*look);
  }
  return handover;
}

}  // namespace pellora::server

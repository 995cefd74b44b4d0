/*
 * Loads the show record at start-up and reads single members from it. `loadShowRecord` checks the
 * revision before the show and turns parse and validation errors into messages that name the file.
 * `recordRevision` and `recordLiveGrid` work on the loaded object and supply a default when their
 * member is absent.
 */
#include "server/show_api/show_record.hpp"

#include <stdexcept>

#include "common/errors.hpp"
#include "common/state_store.hpp"
#include "show/builtins.hpp"
#include "show/show_document.hpp"

namespace pellora::server {

json::Value readStartupFile(const std::filesystem::path& file, const json::Value& fallback) {
  try {
    return state::readState(file, fallback);
  } catch (const json::ParseError& error) {
    throw std::runtime_error("The state file " + file.string() + " could not be read: " + error.what());
  }
}

json::Object loadShowRecord(const std::filesystem::path& file, bool sample) {
  json::Value stored = readStartupFile(file, nullptr);
  // Null is the fallback passed above, so a file that holds JSON null is treated as no record.
  if (stored.is_null()) {
    return json::Object{{"revision", 1}, {"show", sample ? show::sampleShow() : show::emptyShow()}};
  }
  const json::Value* revision = stored.is_object() ? json::member(stored, "revision") : nullptr;
  // The upper limit is 2^53 - 1, up to which a double holds every whole number exactly.
  if (!revision || !json::isWholeIn(*revision, 1, 9007199254740991.0)) {
    throw std::runtime_error("The state file " + file.string() + " holds no valid show revision.");
  }
  const json::Value* show = json::member(stored, "show");
  try {
    show::validateShow(show ? *show : json::Value(nullptr));
  } catch (const UserError& error) {
    throw std::runtime_error("The saved show in " + file.string() + " is invalid: " + error.what());
  }
  // The whole object is returned, so members not checked here, such as `liveGrid`, survive the
  // load.
  return std::move(stored.as_object());
}

std::int64_t recordRevision(const json::Object& record) {
  const json::Value* revision = record.if_contains("revision");
  return revision ? static_cast<std::int64_t>(json::toNumber(*revision)) : 1;
}

json::Object recordLiveGrid(const json::Object& record) {
  const json::Value* grid = record.if_contains("liveGrid");
  if (grid && grid->is_object()) return grid->as_object();
  return json::Object{{"version", 0}, {"order", json::Array()}};
}

}  // namespace pellora::server

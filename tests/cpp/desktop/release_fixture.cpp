/*
 * Writes release folders to disk for the selector and supervisor tests, and builds the JSON script
 * that a fake booth plays back. The build record and the desktop entry are written for every
 * release, while the runtime depends on the behaviour in the spec. The step helpers return one
 * JSON object apiece, and behaviour() gathers them into two lists that end up in behaviour.json
 * beside the runtime.
 */
#include "desktop/release_fixture.hpp"

#include "platform/package_layout.hpp"
#include "support/temp_folder.hpp"

namespace pellora::testing {

void makeRelease(const std::filesystem::path& root, const ReleaseSpec& spec) {
  json::Object record;
  record["revision"] = spec.revision;
  record["version"] = "0.1.0";
  record["date"] = spec.date;
  // An unset target leaves the key out of the record instead of writing null.
  if (spec.target) {
    record["target"] = *spec.target;
  }
  record["inAppUpdates"] = spec.inAppUpdates;
  writeText(root / "booth-build.json", json::stringify(record, 2));
  writeText(platform::desktopEntry(root), "desktop\n");
  // Only null means no runtime: an empty json::Object() still installs the script, with "{}" as
  // its behaviour.
  if (!spec.behaviour.is_null()) {
    auto runtime = platform::runtimeExecutable(root);
    writeScript(runtime,
                readText(std::filesystem::path(PELLORA_SOURCE_DIR) / "tests/cpp/desktop/fake_booth.py"));
    writeText(runtime.parent_path() / "behaviour.json", json::stringify(spec.behaviour));
  }
}

json::Value send(json::Value message) {
  json::Object step;
  step["do"] = "send";
  step["message"] = std::move(message);
  return step;
}

json::Value untilMessage(const char* type) {
  json::Object step;
  step["do"] = "until";
  step["type"] = type;
  return step;
}

json::Value exitWith(int code) {
  json::Object step;
  step["do"] = "exit";
  step["code"] = code;
  return step;
}

json::Value sleepFor(double seconds) {
  json::Object step;
  step["do"] = "sleep";
  step["seconds"] = seconds;
  return step;
}

json::Value killItself() {
  json::Object step;
  step["do"] = "kill";
  return step;
}

json::Value behaviour(const char* name, json::Array first, json::Array withRevision) {
  json::Object value;
  value["name"] = name;
  value["first"] = std::move(first);
  value["withRevision"] = std::move(withRevision);
  return value;
}

}  // namespace pellora::testing

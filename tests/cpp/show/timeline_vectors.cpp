// The C++ side of the timeline case tables (tests/vectors/show/timeline_*.json).
#include <string>
#include <vector>

#include "common/json.hpp"
#include "show/timelines.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora::show {
namespace {

using testing::arg;

// Builds the edits in list order. Members read without a presence test go through arg, which gives
// JSON null for an absent one.
std::vector<KeyEdit> keyEditsOf(const json::Value& list) {
  std::vector<KeyEdit> edits;
  for (const json::Value& entry : list.as_array()) {
    KeyEdit edit;
    edit.fixture = std::string(json::stringOf(arg(entry, "fixture")).value_or(""));
    edit.slot = static_cast<std::size_t>(json::toNumber(arg(entry, "slot")));
    edit.time = static_cast<std::int64_t>(json::toNumber(arg(entry, "time")));
    // The test is for the member and not for its number, so a value of 0 is still assigned;
    // without the member the edit keeps the default that KeyEdit gives it.
    if (json::member(entry, "value"))
      edit.value = static_cast<std::uint64_t>(json::toNumber(arg(entry, "value")));
    if (json::member(entry, "from"))
      edit.from = static_cast<std::int64_t>(json::toNumber(arg(entry, "from")));
    if (json::member(entry, "released")) edit.released = arg(entry, "released").as_bool();
    edits.push_back(std::move(edit));
  }
  return edits;
}

// The check reports success only by returning, so a fixed result stands for it in the comparison.
// A failure is thrown on to the caller, which compares its text with the case's error.
PELLORA_VECTOR_FUNCTION("validateTimeline", [](const json::Value& input) {
  validateTimeline(arg(input, "show"), arg(input, "timeline"));
  json::Object result;
  result["valid"] = true;
  return json::Value(std::move(result));
});

PELLORA_VECTOR_FUNCTION("timelineLevels", [](const json::Value& input) {
  const json::Value& beforeKey = arg(input, "beforeKey");
  const TimelineLevels levels =
      timelineLevels(arg(input, "show"), arg(input, "scene"), json::toNumber(arg(input, "time")),
                     beforeKey.is_bool() && beforeKey.get_bool());
  json::Object result;
  result["values"] = levels.values;
  result["keyed"] = levels.keyed;
  // The member is left out when there are no editor values, so a table expects it to be absent and
  // not null.
  if (levels.editorValues) result["editorValues"] = *levels.editorValues;
  return json::Value(std::move(result));
});

// The input is const, so the edited timeline comes back as a separate result, next to the flag
// that tells whether the edits changed it.
PELLORA_VECTOR_FUNCTION("editKeys", [](const json::Value& input) {
  const std::vector<KeyEdit> edits = keyEditsOf(arg(input, "edits"));
  KeyEditResult edited = editKeys(arg(input, "timeline"), edits);
  json::Object result;
  result["changed"] = edited.changed;
  result["timeline"] = std::move(edited.timeline);
  return json::Value(std::move(result));
});

// The whole input is the argument here, not a named member of it.
PELLORA_VECTOR_FUNCTION("timelineMusic",
                        [](const json::Value& input) { return json::Value(timelineMusic(input)); });

}  // namespace
}  // namespace pellora::show

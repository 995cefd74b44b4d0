// The C++ side of the sanctuary map case tables in tests/vectors/show/map_*.json.
#include <string_view>
#include <unordered_set>

#include "common/json.hpp"
#include "show/map_default.hpp"
#include "show/map_edits.hpp"
#include "show/map_geometry.hpp"
#include "show/map_validate.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora {
namespace {

using testing::arg;

// Anything that is not an array, null included, counts as an empty list, so a case may leave the
// argument out. The result is a reference, which is why the empty list is static: a local one
// would be gone when the caller used it.
const json::Array& listArg(const json::Value& input, std::string_view name) {
  static const json::Array kEmpty;
  const json::Value& value = arg(input, name);
  return value.is_array() ? value.get_array() : kEmpty;
}

// A room argument: absent or null is the default room a map without one uses.
show::Room roomArg(const json::Value& input) {
  const json::Value& room = arg(input, "room");
  return room.is_null() ? show::Room{} : show::roomFromValue(room);
}

PELLORA_VECTOR_FUNCTION("validateMap", [](const json::Value& input) {
  const json::Array& fixtures = listArg(input, "fixtures");
  // The set holds views of the ID strings inside the input, not copies. That works because the
  // input outlives the call; a set kept for longer would dangle.
  std::unordered_set<std::string_view> fixtureIds;
  for (const json::Value& fixture : fixtures) fixtureIds.insert(fixture.at("id").as_string());
  show::validateMap(arg(input, "map"), fixtureIds, listArg(input, "pixelControllers"), fixtures);
  // The case gets true whenever validateMap returns, so a rejection can reach the table only as an
  // exception.
  return json::Value(true);
});

PELLORA_VECTOR_FUNCTION("mountingHeight", [](const json::Value& input) {
  const json::Value& body = arg(input, "body");
  // The body is optional and passed by pointer into the input. Every value that is not an object
  // becomes a null pointer.
  return json::Value(
      show::mountingHeight(arg(input, "placement"), roomArg(input), body.is_object() ? &body : nullptr));
});

PELLORA_VECTOR_FUNCTION("componentFeet", [](const json::Value& input) {
  const show::ComponentFeet feet = show::componentFeet(arg(input, "component"), roomArg(input));
  return json::Value(json::Object{{"left", feet.left},
                                  {"top", feet.top},
                                  {"width", feet.width},
                                  {"depth", feet.depth},
                                  {"right", feet.right},
                                  {"rear", feet.rear}});
});

// The return type is spelled out because the two returns have different types, nullptr and
// json::Value, and deduction would not compile. A case with no objection therefore expects null,
// and any other expects the message text.
PELLORA_VECTOR_FUNCTION("checkLockedPositions", [](const json::Value& input) -> json::Value {
  const auto message = show::checkLockedPositions(arg(input, "oldShow"), arg(input, "newShow"));
  if (!message) return nullptr;
  return json::Value(*message);
});

// The whole input is the show here, not an object of named arguments as in the neighbouring
// functions.
PELLORA_VECTOR_FUNCTION("defaultMap", [](const json::Value& input) { return show::defaultMap(input); });

PELLORA_VECTOR_FUNCTION("resizeRoom", [](const json::Value& input) {
  return show::resizeRoom(arg(input, "map"), arg(input, "room"), arg(input, "keepFeet").as_bool(),
                          listArg(input, "fixtures"));
});

PELLORA_VECTOR_FUNCTION("setFixtureLock", [](const json::Value& input) {
  return show::setFixtureLock(arg(input, "map"), arg(input, "fixture"), arg(input, "locked").as_bool());
});

}  // namespace
}  // namespace pellora

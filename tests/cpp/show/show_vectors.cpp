// The C++ side of the case tables in tests/vectors/show/. Each adapter takes the table's input
// object (one member per parameter, named as the parameter) and returns the JSON the table expects.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "show/live_order.hpp"
#include "show/patch.hpp"
#include "show/profile_edits.hpp"
#include "show/profiles.hpp"
#include "show/scenes.hpp"
#include "show/show_document.hpp"
#include "show/value_rules.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora::show {
namespace {

using testing::arg;

// Returns an owned copy of a text parameter. A value that yields no text becomes an empty string,
// so the function under test cannot tell it from an empty string in the table.
std::string textArg(const json::Value& input, std::string_view name) {
  return std::string(json::stringOf(arg(input, name)).value_or(""));
}

// Converts without a range check, so a table must give a whole number from 0 up: a negative one
// has no defined value as a size.
std::size_t indexArg(const json::Value& input, std::string_view name) {
  return static_cast<std::size_t>(json::toNumber(arg(input, name)));
}

// Turns a JSON list into channel levels. Anything but a list gives no levels at all, and the
// entries must already lie in 0-255, since the cast does not clamp them.
std::vector<std::uint8_t> bytesOf(const json::Value& levels) {
  std::vector<std::uint8_t> bytes;
  if (!levels.is_array()) return bytes;
  for (const json::Value& level : levels.get_array())
    bytes.push_back(static_cast<std::uint8_t>(json::toNumber(level)));
  return bytes;
}

// The way back from bytesOf. Each byte is widened to a 64-bit integer first, so it is stored as a
// number.
json::Value jsonOf(const std::vector<std::uint8_t>& bytes) {
  json::Array levels;
  for (std::uint8_t level : bytes) levels.emplace_back(static_cast<std::int64_t>(level));
  return levels;
}

// An entry that yields no text becomes an empty string instead of being skipped, so the count and
// the positions match the table's list.
std::vector<std::string> stringsOf(const json::Value& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const json::Value& entry : list.get_array()) out.emplace_back(json::stringOf(entry).value_or(""));
  return out;
}

// Keeps two cases apart: a value that is not a list means that no mapping was given, while an
// empty list is a mapping with no entries.
std::optional<ChannelMapping> mappingOf(const json::Value& value) {
  if (!value.is_array()) return std::nullopt;
  ChannelMapping mapping;
  for (const json::Value& entry : value.get_array())
    mapping.push_back(static_cast<int>(json::toNumber(entry)));
  return mapping;
}

// Writes the channel indexes in mapping order, so position i in the result belongs to position i
// in the mapping.
json::Value mappingJson(const ChannelMapping& mapping) {
  json::Array out;
  for (int index : mapping) out.emplace_back(index);
  return out;
}

// Ids the tables can predict: prefix, hyphen and a 24-digit counter from 1 ("fixture-000…001").
IdMaker countingIds() {
  // The counter lives behind a shared pointer because the closure can be copied inside the id
  // maker; copies then go on counting together instead of repeating ids. Each call of countingIds
  // starts again at 1, so cases do not affect each other.
  auto counter = std::make_shared<int>(0);
  return [counter](std::string_view prefix) {
    // Counts up before use and pads to 24 digits: 12 becomes 22 zeros and "12". An int has at most
    // 10 digits, so the padding length cannot go below zero. One counter serves all prefixes, so a
    // group id made after a fixture id gets the next number.
    std::string number = std::to_string(++*counter);
    return std::string(prefix) + "-" + std::string(24 - number.size(), '0') + number;
  };
}

// The result for validators that report a refusal by throwing: getting this far means the input
// was accepted.
json::Value valid() {
  json::Object result;
  result["valid"] = true;
  return result;
}

// ---- Show document -------------------------------------------------------------------------------

PELLORA_VECTOR_FUNCTION("validateShow", [](const json::Value& input) {
  // The whole input is the show. The returned reference is ignored, and a refusal leaves the
  // adapter as an exception.
  validateShow(input);
  return valid();
});

PELLORA_VECTOR_FUNCTION("emptyShow", [](const json::Value&) { return emptyShow(); });

PELLORA_VECTOR_FUNCTION("readShowBackup", [](const json::Value& input) {
  // The result is cut down to the show's name and the live order, so a table row need not repeat
  // the whole show.
  const ShowBackup backup = readShowBackup(input);
  json::Object result;
  result["showName"] = arg(backup.show, "name");
  result["liveOrder"] = backup.liveOrder;
  return json::Value(std::move(result));
});

PELLORA_VECTOR_FUNCTION("createShowBackup", [](const json::Value& input) {
  // The function takes the layout as a pointer, so a null in the table becomes a null pointer,
  // meaning no layout. The reference stays valid because the input outlives the call.
  const json::Value& layout = arg(input, "liveLayout");
  // The table gives the time as milliseconds since the Unix epoch, so 1500 means one and a half
  // seconds after it.
  const auto savedAt = std::chrono::system_clock::time_point(
      std::chrono::milliseconds(static_cast<std::int64_t>(json::toNumber(arg(input, "savedAt")))));
  return createShowBackup(arg(input, "show"), layout.is_null() ? nullptr : &layout, savedAt);
});

PELLORA_VECTOR_FUNCTION("effectiveColorPresets",
                        [](const json::Value& input) { return json::Value(effectiveColorPresets(input)); });

// The current ids must be a list, but the saved order is handed over as raw JSON, so a table can
// also try saved values of the wrong kind.
PELLORA_VECTOR_FUNCTION("mergeLiveOrder", [](const json::Value& input) {
  return json::Value(mergeLiveOrder(arg(input, "currentIds").as_array(), arg(input, "saved")));
});

// The move is likewise passed on unread, which leaves judging its form to the function.
PELLORA_VECTOR_FUNCTION("applyLiveMove", [](const json::Value& input) {
  return json::Value(applyLiveMove(arg(input, "order").as_array(), arg(input, "move")));
});

PELLORA_VECTOR_FUNCTION("reorderWithin", [](const json::Value& input) {
  return json::Value(reorderWithin(arg(input, "order").as_array(), arg(input, "subset").as_array()));
});

PELLORA_VECTOR_FUNCTION("isLiveMove",
                        [](const json::Value& input) { return json::Value(isLiveMove(input)); });

PELLORA_VECTOR_FUNCTION("matchesLiveOrder", [](const json::Value& input) {
  return json::Value(matchesLiveOrder(arg(input, "show"), arg(input, "liveOrder")));
});

// ---- Shared value rules --------------------------------------------------------------------------

PELLORA_VECTOR_FUNCTION("isKey", [](const json::Value& input) { return json::Value(isKey(input)); });
// These one-parameter checks receive the table's input itself, not a member of it, so a case can
// be any JSON value, including null or a number.
PELLORA_VECTOR_FUNCTION("isIpv4Host",
                        [](const json::Value& input) { return json::Value(isIpv4Host(input)); });
PELLORA_VECTOR_FUNCTION("isSerialPortPath",
                        [](const json::Value& input) { return json::Value(isSerialPortPath(input)); });
PELLORA_VECTOR_FUNCTION("isTriggerKey",
                        [](const json::Value& input) { return json::Value(isTriggerKey(input)); });
PELLORA_VECTOR_FUNCTION("isRgbColor",
                        [](const json::Value& input) { return json::Value(isRgbColor(input)); });
// The value stays raw JSON so that wrong kinds can be tested, while the length limit is converted
// and must be a proper number.
PELLORA_VECTOR_FUNCTION("isText", [](const json::Value& input) {
  return json::Value(isText(arg(input, "value"), indexArg(input, "maxLength")));
});

// ---- Profiles ------------------------------------------------------------------------------------

PELLORA_VECTOR_FUNCTION("validateProfile", [](const json::Value& input) {
  validateProfile(input);
  return valid();
});

PELLORA_VECTOR_FUNCTION("readChannelValue", [](const json::Value& input) {
  // Levels are converted to bytes before the call; index is the channel's position in the profile,
  // counted from 0.
  const auto levels = bytesOf(arg(input, "levels"));
  return json::Value(readChannelValue(arg(input, "profile"), indexArg(input, "index"), levels));
});

PELLORA_VECTOR_FUNCTION("writeChannelValue", [](const json::Value& input) {
  // Not const, because the write changes these levels in place. The whole list is returned, so a
  // table can check the fine slots and that the other channels were left alone.
  auto levels = bytesOf(arg(input, "levels"));
  // The value is converted to an unsigned integer, so a table must not give a negative one.
  writeChannelValue(arg(input, "profile"), indexArg(input, "index"),
                    static_cast<std::uint64_t>(json::toNumber(arg(input, "value"))), levels);
  return jsonOf(levels);
});

PELLORA_VECTOR_FUNCTION("channelMaxValue",
                        [](const json::Value& input) { return json::Value(channelMaxValue(input)); });

PELLORA_VECTOR_FUNCTION("fineSlots", [](const json::Value& input) {
  // The function returns one flag per slot; the table lists the positions that are set. Flags
  // false, true, false, true become [1, 3], and a profile with none gives an empty list.
  json::Array slots;
  const std::vector<bool> fine = fineSlots(input);
  for (std::size_t i = 0; i < fine.size(); ++i) {
    if (fine[i]) slots.emplace_back(static_cast<std::int64_t>(i));
  }
  return json::Value(std::move(slots));
});

PELLORA_VECTOR_FUNCTION("resolveChannel", [](const json::Value& input) {
  // The levels matter here because a switched channel depends on the current level of its master
  // channel.
  const auto levels = bytesOf(arg(input, "levels"));
  return resolveChannel(arg(input, "profile"), indexArg(input, "index"), levels);
});

PELLORA_VECTOR_FUNCTION("isSnapChannel",
                        [](const json::Value& input) { return json::Value(isSnapChannel(input)); });
PELLORA_VECTOR_FUNCTION("hasEditableTransition",
                        [](const json::Value& input) { return json::Value(hasEditableTransition(input)); });
// A setting that is not text arrives as an empty string.
PELLORA_VECTOR_FUNCTION("snapsInFade", [](const json::Value& input) {
  return json::Value(snapsInFade(arg(input, "channel"), textArg(input, "setting")));
});
PELLORA_VECTOR_FUNCTION("isVariableOption",
                        [](const json::Value& input) { return json::Value(isVariableOption(input)); });
// The fraction is passed as a floating-point number, without the integer cast that indexes get.
PELLORA_VECTOR_FUNCTION("optionValue", [](const json::Value& input) {
  return json::Value(optionValue(arg(input, "option"), json::toNumber(arg(input, "fraction"))));
});
PELLORA_VECTOR_FUNCTION("programModes", [](const json::Value& input) {
  // Copies the modes in the order the function returns them, so the table checks that order too.
  json::Array modes;
  for (const std::string& mode : programModes(input)) modes.emplace_back(mode);
  return json::Value(std::move(modes));
});

// A null input calls the function without an argument, so its own default is tested; any other
// value is passed on for the function to use.
PELLORA_VECTOR_FUNCTION("genericDimmerProfile", [](const json::Value& input) {
  return input.is_null() ? genericDimmerProfile() : genericDimmerProfile(input);
});
PELLORA_VECTOR_FUNCTION("genericRelayProfile", [](const json::Value& input) {
  return input.is_null() ? genericRelayProfile() : genericRelayProfile(input);
});
PELLORA_VECTOR_FUNCTION("isGenericDimmer",
                        [](const json::Value& input) { return json::Value(isGenericDimmer(input)); });
PELLORA_VECTOR_FUNCTION("isGenericRelay",
                        [](const json::Value& input) { return json::Value(isGenericRelay(input)); });

PELLORA_VECTOR_FUNCTION("mapProfileChannels", [](const json::Value& input) {
  // Just a JSON true switches this on. The kind is tested before the value is read, so a null or a
  // number counts as false.
  const json::Value& unique = arg(input, "uniqueRoles");
  return mappingJson(
      mapProfileChannels(arg(input, "from"), arg(input, "to"), unique.is_bool() && unique.get_bool()));
});

// Without a mapping list the function receives an empty optional, not an empty mapping.
PELLORA_VECTOR_FUNCTION("remapFixtureValues", [](const json::Value& input) {
  return json::Value(remapFixtureValues(arg(input, "from"), arg(input, "to"), arg(input, "values").as_array(),
                                        mappingOf(arg(input, "mapping"))));
});

// The profile id names the profile to be replaced, and the profile member is the new one, which
// may have a different id.
PELLORA_VECTOR_FUNCTION("replaceProfile", [](const json::Value& input) {
  return replaceProfile(arg(input, "show"), textArg(input, "profileId"), arg(input, "profile"),
                        mappingOf(arg(input, "mapping")));
});

PELLORA_VECTOR_FUNCTION("removeProfile", [](const json::Value& input) {
  // Anything but a JSON true counts as false, so a case must ask openly for the fixtures to be
  // removed as well.
  const json::Value& remove = arg(input, "removeFixtures");
  return removeProfile(arg(input, "show"), textArg(input, "profileId"),
                       remove.is_bool() && remove.get_bool());
});

// ---- Patch ---------------------------------------------------------------------------------------

PELLORA_VECTOR_FUNCTION("checkPatch", [](const json::Value& input) {
  // Universe and address go in as raw JSON, so wrong kinds reach the function's own checks. The
  // count is converted first and has to be a number that fits the integer.
  return json::Value(checkPatch(arg(input, "show"), arg(input, "universe"), arg(input, "address"),
                                static_cast<std::int64_t>(json::toNumber(arg(input, "count"))),
                                textArg(input, "leaveOut")));
});

// The return type is spelled out because the two returns have different types, a null and a
// number, from which a lambda cannot deduce one.
PELLORA_VECTOR_FUNCTION("findFreeAddress", [](const json::Value& input) -> json::Value {
  const auto address = findFreeAddress(arg(input, "show"), arg(input, "universe"),
                                       static_cast<std::int64_t>(json::toNumber(arg(input, "count"))),
                                       textArg(input, "leaveOut"));
  // Having no free block is a normal result, shown as null, and not an error.
  if (!address) return nullptr;
  return *address;
});

// The target universe and address stay raw JSON, so a table can also try to move a fixture to a
// place that is not a number.
PELLORA_VECTOR_FUNCTION("moveFixture", [](const json::Value& input) {
  return moveFixture(arg(input, "show"), textArg(input, "fixtureId"), arg(input, "universe"),
                     arg(input, "address"));
});

PELLORA_VECTOR_FUNCTION("addFixtures", [](const json::Value& input) {
  // Starts from the request's own defaults and overwrites just what the case provides, so the
  // defaults are tested as well.
  NewFixtures request;
  request.profile = arg(input, "profile");
  request.universe = arg(input, "universe");
  // A null address leaves the field unset, which asks for a free block to be found.
  if (!arg(input, "address").is_null()) request.address = arg(input, "address");
  // Presence is tested here, not null: a missing quantity keeps the default, while an explicit
  // null is passed on as the quantity. Icon and body size follow the same presence rule.
  if (json::member(input, "quantity")) request.quantity = arg(input, "quantity");
  request.baseName = textArg(input, "baseName");
  if (json::member(input, "icon")) request.icon = textArg(input, "icon");
  if (json::member(input, "bodyFt")) request.bodyFt = arg(input, "bodyFt");
  // The counting maker replaces the default ids, so the table can state the new fixtures' ids in
  // full.
  return addFixtures(arg(input, "show"), request, countingIds());
});

PELLORA_VECTOR_FUNCTION("removeFixture", [](const json::Value& input) {
  return removeFixture(arg(input, "show"), textArg(input, "fixtureId"));
});

// Number and name are both handed over as raw JSON, so the function decides what it accepts.
// Renaming and removing a universe work the same way.
PELLORA_VECTOR_FUNCTION("addUniverse", [](const json::Value& input) {
  return addUniverse(arg(input, "show"), arg(input, "number"), arg(input, "name"));
});
PELLORA_VECTOR_FUNCTION("renameUniverse", [](const json::Value& input) {
  return renameUniverse(arg(input, "show"), arg(input, "number"), arg(input, "name"));
});
PELLORA_VECTOR_FUNCTION("removeUniverse", [](const json::Value& input) {
  return removeUniverse(arg(input, "show"), arg(input, "number"));
});

PELLORA_VECTOR_FUNCTION("effectiveLayout",
                        [](const json::Value& input) { return json::Value(effectiveLayout(input)); });

// Works on a bare layout list rather than a show, so a case needs no fixtures or profiles around
// it.
PELLORA_VECTOR_FUNCTION("removeFromLayout", [](const json::Value& input) {
  return json::Value(removeFromLayout(arg(input, "layout").as_array(), stringsOf(arg(input, "ids"))));
});

PELLORA_VECTOR_FUNCTION("groupFixtures", [](const json::Value& input) {
  // The name is passed raw and the group id as text, so a case without a usable id sends an empty
  // string. The counter is new for each case.
  return groupFixtures(arg(input, "show"), stringsOf(arg(input, "ids")), arg(input, "name"),
                       textArg(input, "groupId"), countingIds());
});

PELLORA_VECTOR_FUNCTION("placeFixtureTile", [](const json::Value& input) {
  // Moving, target and position are plain text, and the group name stays raw JSON. The id maker is
  // passed for the case where a drop creates a group.
  return placeFixtureTile(arg(input, "show"), textArg(input, "moving"), textArg(input, "target"),
                          textArg(input, "position"), arg(input, "groupName"), textArg(input, "groupId"),
                          countingIds());
});

// ---- Scenes --------------------------------------------------------------------------------------

PELLORA_VECTOR_FUNCTION("fixtureLevels", [](const json::Value& input) {
  // The function returns bytes, so they are converted back to a JSON list for the comparison.
  return jsonOf(fixtureLevels(arg(input, "show"), arg(input, "fixture"), arg(input, "values")));
});

// The hold is a separate parameter and is not read from the cue by this adapter.
PELLORA_VECTOR_FUNCTION("cueDuration", [](const json::Value& input) {
  return json::Value(cueDuration(arg(input, "cue"), json::toNumber(arg(input, "hold"))));
});

// The whole input is passed on unread, and the returned name is wrapped as a JSON value.
PELLORA_VECTOR_FUNCTION("newSceneName",
                        [](const json::Value& input) { return json::Value(newSceneName(input)); });

}  // namespace
}  // namespace pellora::show

/*
 * These functions build and check orders of scene ids as JSON arrays, taking their input as const
 * and returning new arrays. A strict pair, isLiveMove and matchesLiveOrder, only answers whether
 * input is well formed. The lenient functions skip or ignore what does not fit instead of failing.
 * Sets of string views do the membership tests, so the arrays they point into have to stay alive
 * and unchanged while a function runs.
 */
#include "show/live_order.hpp"

#include <string_view>
#include <unordered_set>

#include "show/value_rules.hpp"

namespace pellora::show {

namespace {

// An entry that is not a string gives an empty optional, which equals no id, so it is passed over.
std::optional<std::size_t> position(const json::Array& order, std::string_view id) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (json::stringOf(order[i]) == id) return i;
  }
  return std::nullopt;
}

}  // namespace

json::Array sceneIds(const json::Value& show) {
  json::Array ids;
  const json::Array* scenes = show.is_object() ? arrayField(show, "scenes") : nullptr;
  if (!scenes) return ids;
  for (const json::Value& scene : *scenes) {
    if (!scene.is_object()) continue;
    if (const auto id = stringField(scene, "id")) ids.emplace_back(json::String(*id));
  }
  return ids;
}

json::Array mergeLiveOrder(const json::Array& currentIds, const json::Value& saved) {
  std::unordered_set<std::string_view> current;
  for (const json::Value& id : currentIds) {
    if (const auto text = json::stringOf(id)) current.insert(*text);
  }
  json::Array merged;
  // One set serves both loops: an id taken from the saved order is not added again by the second.
  // Current [a, b, c] with saved [c, x, c, a] gives [c, a, b].
  std::unordered_set<std::string_view> placed;
  if (saved.is_array()) {
    for (const json::Value& id : saved.get_array()) {
      const auto text = json::stringOf(id);
      if (text && current.contains(*text) && placed.insert(*text).second) merged.push_back(id);
    }
  }
  for (const json::Value& id : currentIds) {
    const auto text = json::stringOf(id);
    if (text && placed.insert(*text).second) merged.push_back(id);
  }
  return merged;
}

json::Array applyLiveMove(const json::Array& order, const json::Value& move) {
  if (!move.is_object()) return order;
  const auto source = stringField(move, "source");
  const auto target = stringField(move, "target");
  const auto where = stringField(move, "position");
  if (!source || !target || *source == *target || !where || (*where != "before" && *where != "after"))
    return order;
  const auto from = position(order, *source);
  if (!from || !position(order, *target)) return order;
  json::Array moved = order;
  json::Value entry = moved[*from];
  moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(*from));
  // The target is looked up again because the removal may have shifted it. In [a, b, c], moving a
  // after c leaves [b, c], finds c at 1 and inserts at 2, giving [b, c, a].
  const std::size_t at = *position(moved, *target) + (*where == "after" ? 1 : 0);
  moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return moved;
}

json::Array reorderWithin(const json::Array& order, const json::Array& subset) {
  std::unordered_set<std::string_view> members;
  for (const json::Value& id : subset) {
    if (const auto text = json::stringOf(id)) members.insert(*text);
  }
  json::Array result = order;
  std::size_t next = 0;
  for (json::Value& slot : result) {
    const auto text = json::stringOf(slot);
    // Only member slots are rewritten, so other ids keep their places: order [a, b, c] with subset
    // [c, a] becomes [c, b, a]. The bound on next covers an order that repeats a member.
    if (text && members.contains(*text) && next < subset.size()) slot = subset[next++];
  }
  return result;
}

bool isLiveMove(const json::Value& move) {
  if (!move.is_object() || move.get_object().size() != 3) return false;
  const auto source = stringField(move, "source");
  const auto target = stringField(move, "target");
  const auto where = stringField(move, "position");
  return source && target && where && matchesKeyPattern(*source) && matchesKeyPattern(*target) &&
         *source != *target && (*where == "before" || *where == "after");
}

bool matchesLiveOrder(const json::Value& show, const json::Value& candidate) {
  if (!candidate.is_array()) return false;
  const json::Array& order = candidate.get_array();
  if (order.empty()) return true;
  const json::Array ids = sceneIds(show);
  std::unordered_set<std::string_view> scenes;
  for (const json::Value& id : ids) scenes.insert(*json::stringOf(id));
  // Equal sizes, known ids and no repeats together prove that each distinct scene id is present. A
  // missing scene therefore needs no search of its own.
  if (order.size() != scenes.size()) return false;
  std::unordered_set<std::string_view> seen;
  for (const json::Value& entry : order) {
    const auto text = json::stringOf(entry);
    if (!text || !scenes.contains(*text) || !seen.insert(*text).second) return false;
  }
  return true;
}

}  // namespace pellora::show

// The Live layout order: the sequence of scene buttons on the Live screen, a list of scene ids kept
// outside the show document and carried in backups.
#pragma once

#include "common/json.hpp"

namespace pellora::show {

// The saved entries that are current ids (each once, first occurrence), then the other current ids in
// their own order. `saved` may be anything; only an array contributes.
json::Array mergeLiveOrder(const json::Array& currentIds, const json::Value& saved);

// Moves move.source before or after move.target; the order comes back unchanged when the move does
// not apply (same entries, unknown entries, unknown position).
json::Array applyLiveMove(const json::Array& order, const json::Value& move);

// Slots holding subset entries receive the subset's entries in the subset's sequence.
json::Array reorderWithin(const json::Array& order, const json::Array& subset);

// Exactly the keys source, target and position; two different scene ids; "before" or "after".
bool isLiveMove(const json::Value& move);

// Whether a candidate Live order fits the show's scenes: empty, or every scene id exactly once.
bool matchesLiveOrder(const json::Value& show, const json::Value& candidate);

// The ids of the show's scenes in show order.
json::Array sceneIds(const json::Value& show);

}  // namespace pellora::show

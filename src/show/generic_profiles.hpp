// The generic dimmer and relay profiles, made to a channel count, and their recognition: a profile
// that has the factory's exact shape counts as generic wherever it came from.
#pragma once

#include "common/json.hpp"

namespace pellora::show {

// `count` must be a whole number from 1 to 512.
json::Value genericDimmerProfile(const json::Value& count = json::Value(1));
json::Value genericRelayProfile(const json::Value& count = json::Value(1));
bool isGenericDimmer(const json::Value& profile);
bool isGenericRelay(const json::Value& profile);

}  // namespace pellora::show

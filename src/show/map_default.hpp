// The sanctuary map a show is shown and edited with before it has one of its own.
#pragma once

#include "common/json.hpp"

namespace pellora::show {

// The show's map with a placement for every fixture. A show without a map gets a stage, two seating
// blocks and a sound booth; the sample show's fixtures get their fixed points and every other fixture
// without a placement the next free cell of a grid over the room. An existing map keeps everything it
// has (components, placements, room, strips, default booth) and only gains placements. New placements
// of fixtures with a physical size sit just inside the walls.
json::Value defaultMap(const json::Value& show);

}  // namespace pellora::show

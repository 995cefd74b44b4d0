/*
 * Wraps ids::newObjectId as a function value that edits can call.
 */
#include "show/object_ids.hpp"

#include "common/ids.hpp"

namespace pellora::show {

IdMaker randomIds() {
  return [](std::string_view prefix) { return ids::newObjectId(prefix); };
}

}  // namespace pellora::show

// Who may change which part of the show: checked before a save, in a fixed order, with the signer's
// role, the saved show and the new one.
#pragma once

#include <string_view>

#include "common/json.hpp"

namespace pellora::server {

// Throws HttpError 403 (or 400 for a default booth that is no booth) on the first refused change.
void checkShowChange(std::string_view role, const json::Value& current, const json::Value& next);

}  // namespace pellora::server

// Reading JSON request bodies with a route's own size limit.
#pragma once

#include <cstddef>

#include "common/json.hpp"
#include "server/http/http_message.hpp"

namespace pellora::server {

// Body limits in bytes, by what the route receives.
inline constexpr std::size_t kSmallBodyLimit = 1024;
inline constexpr std::size_t kMoveBodyLimit = 2048;
inline constexpr std::size_t kFormBodyLimit = 4096;
inline constexpr std::size_t kJsonBodyLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kShowBodyLimit = kJsonBodyLimit;
inline constexpr std::size_t kRestoreBodyLimit = kJsonBodyLimit + 8192;
inline constexpr std::size_t kMediaBodyLimit = 40 * 1024 * 1024;

// True for "application/json", any case, optionally followed by ";" and parameters.
bool isJsonContentType(std::string_view contentType);

// 415 "Expected a JSON request." before reading when the content type is not JSON; 413 when the body
// exceeds `limit`; 400 "Invalid JSON object." unless the body is a JSON object.
asio::awaitable<json::Object> readJsonObject(Request& request, std::size_t limit = kJsonBodyLimit);

// A show save or restore: the body read with the restore limit, whose `show` must itself serialise to
// at most 4 MiB, else 413 "Show data exceeds the 4 MB limit.".
asio::awaitable<json::Object> readShowBody(Request& request);

}  // namespace pellora::server

// The interface's files, served from the package's public folder. Only flat, lower-case names with a
// known extension are served, so no request can name anything outside that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/http_message.hpp"

namespace pellora::server {

// The Content-Type served for an extension, or nullopt when files of that kind are not served.
std::optional<std::string_view> contentTypeFor(std::string_view extension);

// The file name inside the public folder for a request path, or nullopt when the path names no file
// that may be served.
std::optional<std::string> staticFileName(std::string_view path);

// A byte range of a file of `size` bytes, from a Range header.
struct ByteRange {
  std::int64_t start = 0;
  std::int64_t end = -1;  // inclusive
  bool partial = false;   // a usable range was given: 206 (or 416 when start > end)
};
ByteRange rangeFor(std::optional<std::string_view> rangeHeader, std::int64_t size);

// Serves GET and HEAD of a static path (405 for any other method, 404 "File not found.").
asio::awaitable<Reply> serveStatic(const Request& request, const std::filesystem::path& publicDir);

}  // namespace pellora::server

/*
 * Serves the files of one public folder to GET and HEAD requests. A request path is first turned
 * into a relative file name by strict rules, and only a name that passes reaches the file system.
 * Videos are then streamed in chunks and may be asked for in part, while every other file is read
 * whole into the reply. A bad name and a missing file give the same 404, but a file that exists
 * and cannot be read raises an ordinary exception.
 */
#include "server/http/static_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "server/http/http_error.hpp"
#include "server/http/security.hpp"

namespace pellora::server {

namespace {

constexpr const char* kFileNotFound = "File not found.";
// Each running video stream holds one buffer of this size, whatever the length of the file.
constexpr std::size_t kStreamChunk = 64 * 1024;

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// This table is also the list of what may be served: staticFileName refuses an extension that is
// not here, so adding a row opens that kind of file to requests. Matching is case-sensitive.
constexpr ContentType kContentTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"png", "image/png"},
    {"webp", "image/webp"},
    {"webmanifest", "application/manifest+json"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"json", "application/json; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"mp4", "video/mp4"},
};

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
bool isExtensionCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Without a dot, rfind gives npos and adding 1 wraps to 0, so the whole name comes back.
std::string_view extensionOf(std::string_view name) {
  return name.substr(name.rfind('.') + 1);
}

// One name of lower-case letters, digits and dashes, one dot, and an extension of lower-case letters
// and digits.
bool isFlatName(std::string_view name) {
  // The first dot is taken, and the extension part admits no dot, so "a.b.css" fails on its second
  // one. Slashes and backslashes fail too, which keeps a name from leaving its folder.
  auto dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return false;
  }
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot), isNameCharacter) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(), isExtensionCharacter);
}

// Digits read as a number the way a browser-side Number() would, saturating far beyond any file.
std::int64_t digitsValue(std::string_view digits) {
  // A sixteenth of the maximum leaves room for one more step: ten times the cap plus 9 still fits
  // in 64 bits, so the multiplication cannot overflow however many digits come. Empty text gives
  // 0.
  constexpr std::int64_t cap = std::numeric_limits<std::int64_t>::max() / 16;
  std::int64_t value = 0;
  for (char c : digits) {
    value = std::min(cap, value * 10 + (c - '0'));
  }
  return value;
}

bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lookup failures that only say the name names no file. A name longer than the file system takes
// is one: the request's own name is the fault, not the booth's folder.
bool meansNoSuchFile(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::filename_too_long;
}

// The file's size when it is a regular file; nullopt when there is no such file.
std::optional<std::int64_t> regularFileSize(const std::filesystem::path& file) {
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (ec) {
    if (meansNoSuchFile(ec)) {
      return std::nullopt;
    }
    // Other errors, such as a denied permission, are thrown so that a fault in the folder does not
    // pass for a missing file.
    throw std::filesystem::filesystem_error("could not read a public file", file, ec);
  }
  if (!std::filesystem::is_regular_file(status)) {
    return std::nullopt;
  }
  auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    throw std::filesystem::filesystem_error("could not read a public file", file, ec);
  }
  return static_cast<std::int64_t>(size);
}

std::string readWholeFile(const std::filesystem::path& file, std::int64_t size) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("could not open the public file " + file.string());
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // If the file has shrunk since its size was taken, the unread zero bytes are cut off; if it has
  // grown, the extra bytes are left out.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

Reply videoReply(const Request& request, const std::filesystem::path& file, std::int64_t size) {
  Reply reply;
  reply.headers = securityHeaders();
  setHeader(reply.headers, "Content-Type", "video/mp4");
  setHeader(reply.headers, "Accept-Ranges", "bytes");
  setHeader(reply.headers, "Cache-Control", "no-cache");
  ByteRange range = rangeFor(request.header("Range"), size);
  // A start beyond the end is how rangeFor reports a range that cannot be met. For a file of 1000
  // bytes, "bytes=1000-" gives start 1000 and end 999, and the reply is 416 with no body.
  if (range.partial && range.start > range.end) {
    reply.status = 416;
    setHeader(reply.headers, "Content-Range", "bytes */" + std::to_string(size));
    setHeader(reply.headers, "Content-Length", "0");
    return reply;
  }
  if (range.partial) {
    reply.status = 206;
    setHeader(reply.headers, "Content-Range",
              "bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) + "/" +
                  std::to_string(size));
  }
  // Both ends are inclusive, so 0 to 499 is 500 bytes. An empty file without a range has end -1
  // and gives length 0.
  std::int64_t length = range.end - range.start + 1;
  setHeader(reply.headers, "Content-Length", std::to_string(length));
  if (request.method() == "HEAD") {
    reply.omitBody = true;
    return reply;
  }
  // The producer runs after this function has returned, so path, start and length are captured by
  // value. As a coroutine it reads them from the lambda object, which must therefore stay alive
  // until the stream has finished.
  reply.stream = [file, start = range.start, length](BodyWriter& writer) -> asio::awaitable<void> {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      throw std::runtime_error("could not open the video file " + file.string());
    }
    in.seekg(start);
    std::vector<char> chunk(kStreamChunk);
    std::int64_t left = length;
    while (left > 0) {
      // The last read is cut to what is left, so the stream never passes the end of the range:
      // 150000 bytes go out as 65536, 65536 and 18928.
      auto want =
          static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
      in.read(chunk.data(), want);
      auto got = in.gcount();
      // Content-Length has already been set, so a file that became shorter cannot simply end the
      // stream; the exception reports that the promised bytes are missing.
      if (got <= 0) {
        throw std::runtime_error("the video file " + file.string() + " ended early");
      }
      co_await writer.write(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
      left -= got;
    }
  };
  return reply;
}

}  // namespace

std::optional<std::string_view> contentTypeFor(std::string_view extension) {
  for (const auto& entry : kContentTypes) {
    if (entry.extension == extension) {
      return entry.type;
    }
  }
  return std::nullopt;
}

// Maps a request path to a file name relative to the public folder, or nullopt when the path may
// not be served. "/catalog/a.png" gives "catalog/a.png"; "/a/b.png" gives nullopt, because
// "catalog/" is the only folder prefix accepted besides the fixed downloads page.
std::optional<std::string> staticFileName(std::string_view path) {
  if (path == "/downloads" || path == "/downloads/" || path == "/downloads/index.html") {
    return std::string("downloads/index.html");
  }
  if (path == "/") {
    return std::string("index.html");
  }
  if (path.empty() || path.front() != '/') {
    return std::nullopt;
  }
  std::string_view name = path.substr(1);
  std::string_view flat = name.starts_with("catalog/") ? name.substr(8) : name;
  if (!isFlatName(flat) || !contentTypeFor(extensionOf(flat))) {
    return std::nullopt;
  }
  // The full name is compared, not the flat one, so "catalog/app.js" is refused along with every
  // script other than these two. A new script must be added here to be served.
  if (extensionOf(flat) == "js" && name != "app.js" && name != "downloads.js") {
    return std::nullopt;
  }
  return std::string(name);
}

// Reads a single byte range with inclusive ends. For size 1000, "bytes=0-499" gives 0 to 499,
// "bytes=500-" gives 500 to 999, and "bytes=-200" gives the last 200 bytes, 800 to 999. A header
// it cannot read, including a list of ranges, leaves partial false and means the whole file.
ByteRange rangeFor(std::optional<std::string_view> rangeHeader, std::int64_t size) {
  ByteRange range{0, size - 1, false};
  if (!rangeHeader || !rangeHeader->starts_with("bytes=")) {
    return range;
  }
  std::string_view bounds = rangeHeader->substr(6);
  auto dash = bounds.find('-');
  if (dash == std::string_view::npos) {
    return range;
  }
  std::string_view first = bounds.substr(0, dash);
  std::string_view second = bounds.substr(dash + 1);
  if (!allDigits(first) || !allDigits(second) || (first.empty() && second.empty())) {
    return range;
  }
  range.partial = true;
  if (!first.empty()) {
    range.start = digitsValue(first);
    if (!second.empty()) {
      // An end past the file is cut to its last byte, but the start is not cut, so that the caller
      // can recognise a range lying wholly beyond the file.
      range.end = std::min(digitsValue(second), size - 1);
    }
  } else {
    // A suffix longer than the file starts at 0. "bytes=-0" starts at size, one past the end, and
    // so becomes a 416.
    range.start = std::max<std::int64_t>(0, size - digitsValue(second));
  }
  return range;
}

// The coroutine keeps references to the request and the folder path, so both must live until the
// awaited reply is ready.
asio::awaitable<Reply> serveStatic(const Request& request, const std::filesystem::path& publicDir) {
  if (request.method() != "GET" && request.method() != "HEAD") {
    throw HttpError(405, "Method not allowed.");
  }
  auto name = staticFileName(request.path());
  if (!name) {
    throw HttpError(404, kFileNotFound);
  }
  std::filesystem::path file = publicDir / std::filesystem::path(*name);
  auto size = regularFileSize(file);
  if (!size) {
    throw HttpError(404, kFileNotFound);
  }
  std::string_view extension = extensionOf(*name);
  // Videos leave before the whole-file read below, so their size does not decide how much memory a
  // request takes.
  if (extension == "mp4") {
    co_return videoReply(request, file, *size);
  }
  std::string body = readWholeFile(file, *size);
  if (*name == "index.html") {
    constexpr std::string_view preview = "data-mode=\"preview\"";
    // Only the first marker is replaced, and a page without one is served as it is. The new text
    // is 4 characters shorter, so Content-Length must be taken from the body after this step, not
    // from the file size.
    auto at = body.find(preview);
    if (at != std::string::npos) {
      body.replace(at, preview.size(), "data-mode=\"lan\"");
    }
  }
  Reply reply;
  reply.headers = securityHeaders();
  // The downloads page is named "downloads/index.html" here, so it keeps the basic policy and its
  // own mode text.
  if (*name == "index.html") {
    setHeader(reply.headers, "Content-Security-Policy", indexContentSecurityPolicy());
  }
  // The value is present because staticFileName lets through only names whose extension is in the
  // table.
  setHeader(reply.headers, "Content-Type", std::string(*contentTypeFor(extension)));
  setHeader(reply.headers, "Content-Length", std::to_string(body.size()));
  setHeader(reply.headers, "Cache-Control", "no-cache");
  // A HEAD request still reads and edits the file, so its Content-Length equals that of the
  // matching GET.
  reply.omitBody = request.method() == "HEAD";
  reply.body = std::move(body);
  co_return reply;
}

}  // namespace pellora::server

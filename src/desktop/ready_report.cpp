#include "desktop/ready_report.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "common/json.hpp"
#include "platform/package_layout.hpp"

namespace pellora::desktop {

namespace {

void report(const json::Value& value, std::ostream& err) {
  const char* path = std::getenv(std::string(platform::kReadyFileVariable).c_str());
  if (path == nullptr || *path == '\0') {
    return;
  }
  std::filesystem::path file(path);
  std::error_code ec;
  // The launcher removes its startup folder when it stops waiting.
  if (!std::filesystem::is_directory(file.parent_path(), ec)) {
    return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << json::stringify(value);
  out.close();
  if (!out) {
    if (!std::filesystem::is_directory(file.parent_path(), ec)) {
      return;
    }
    err << "Could not report booth startup: cannot write " << file.string() << std::endl;
  }
}

}  // namespace

void reportReady(std::ostream& err) {
  json::Object value;
  value["ready"] = true;
  report(value, err);
}

void reportStartFailure(const std::string& message, std::ostream& err) {
  json::Object value;
  value["error"] = message;
  report(value, err);
}

}  // namespace pellora::desktop

/*
 * Tells the waiting launcher how the start went by writing one JSON object to the file named in an
 * environment variable. Both outcomes go through report(), which does nothing when that variable
 * is unset or empty.
 */
#include "desktop/ready_report.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "common/json.hpp"
#include "common/utf8_path.hpp"
#include "platform/data_folder.hpp"
#include "platform/package_layout.hpp"

namespace pellora::desktop {

namespace {

void report(const json::Value& value, std::ostream& err) {
  auto path = platform::systemEnvironment()(platform::kReadyFileVariable);
  if (!path || path->empty()) {
    return;
  }
  std::filesystem::path file = utf8Path(*path);
  std::error_code ec;
  // The launcher removes its startup folder when it stops waiting.
  if (!std::filesystem::is_directory(file.parent_path(), ec)) {
    return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << json::stringify(value);
  // Closed before the check so that an error in the final flush counts too.
  out.close();
  if (!out) {
    // The folder can vanish between the first look and the write, so it is looked up again before
    // complaining.
    if (!std::filesystem::is_directory(file.parent_path(), ec)) {
      return;
    }
    err << "Could not report booth startup: cannot write " << utf8Text(file) << std::endl;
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

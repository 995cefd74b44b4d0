/*
 * Turns a transport's status into JSON and reads the output settings of a show document into the
 * plain structs the transports use. The readers report no bad fields: a wrong number simply
 * becomes 0, so they rely on a show that was validated beforehand.
 */
#include "output/frame_source.hpp"

namespace pellora::output {

namespace {

// A member that is absent or not a whole number gives 0, so a universe of 2.5 reads as 0 and
// cannot be told from a real 0.
int wholeMember(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  return value && json::isWhole(*value) ? static_cast<int>(json::toNumber(*value)) : 0;
}

}  // namespace

json::Object statusJson(const TransportStatus& status) {
  json::Object object;
  object["transmitting"] = status.transmitting;
  object["error"] = status.error ? json::Value(*status.error) : json::Value(nullptr);
  return object;
}

std::vector<ArtNetRoute> artNetRoutesOf(const json::Value& show) {
  std::vector<ArtNetRoute> routes;
  for (const json::Value& route : json::listField(show, "outputs")) {
    routes.push_back({wholeMember(route, "universe"), std::string(json::textField(route, "host")),
                      wholeMember(route, "portAddress")});
  }
  return routes;
}

std::vector<PixelController> pixelControllersOf(const json::Value& show) {
  std::vector<PixelController> controllers;
  for (const json::Value& controller : json::listField(show, "pixelControllers")) {
    // Only the exact text RGBW takes 4 bytes; a missing or different format counts as 3.
    const int bytesPerPixel = json::textField(controller, "format") == "RGBW" ? 4 : 3;
    controllers.push_back({std::string(json::textField(controller, "id")),
                           std::string(json::textField(controller, "host")), bytesPerPixel,
                           wholeMember(controller, "count")});
  }
  return controllers;
}

std::optional<UsbOutputSetting> usbOutputOf(const json::Value& show) {
  const json::Value* setting = json::member(show, "usbOutput");
  // An empty result here is what makes OutputManager::setOutput refuse to arm USB.
  if (!setting || !setting->is_object()) return std::nullopt;
  return UsbOutputSetting{std::string(json::textField(*setting, "path")), wholeMember(*setting, "universe")};
}

}  // namespace pellora::output

/*
 * Turns the output settings of a show document into plain structs, and a transport status into
 * JSON. The small readers at the top replace a member that is absent or of the wrong type with
 * null, 0 or empty text. The list builders therefore keep such an entry, with those defaults,
 * instead of dropping it.
 */
#include "output/frame_source.hpp"

namespace pellora::output {

namespace {

// The result points into `show`, so it is valid only as long as that document is.
const json::Array* listMember(const json::Value& show, std::string_view key) {
  const json::Value* list = json::member(show, key);
  return list && list->is_array() ? &list->as_array() : nullptr;
}

int wholeMember(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  // A fraction is not cut down: 2.5 gives 0, not 2.
  return value && json::isWhole(*value) ? static_cast<int>(json::toNumber(*value)) : 0;
}

std::string textMember(const json::Value& object, std::string_view key) {
  const json::Value* value = json::member(object, key);
  const auto text = value ? json::stringOf(*value) : std::nullopt;
  return text ? std::string(*text) : std::string();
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
  if (const json::Array* outputs = listMember(show, "outputs")) {
    for (const json::Value& route : *outputs) {
      routes.push_back(
          {wholeMember(route, "universe"), textMember(route, "host"), wholeMember(route, "portAddress")});
    }
  }
  return routes;
}

std::vector<PixelController> pixelControllersOf(const json::Value& show) {
  std::vector<PixelController> controllers;
  if (const json::Array* list = listMember(show, "pixelControllers")) {
    for (const json::Value& controller : *list) {
      // Anything but exactly "RGBW", a missing format included, counts as three bytes per pixel.
      const int bytesPerPixel = textMember(controller, "format") == "RGBW" ? 4 : 3;
      controllers.push_back({textMember(controller, "id"), textMember(controller, "host"), bytesPerPixel,
                             wholeMember(controller, "count")});
    }
  }
  return controllers;
}

std::optional<UsbOutputSetting> usbOutputOf(const json::Value& show) {
  const json::Value* setting = json::member(show, "usbOutput");
  // No setting means no USB output, but an empty object still gives one, with an empty path and
  // universe 0.
  if (!setting || !setting->is_object()) return std::nullopt;
  return UsbOutputSetting{textMember(*setting, "path"), wholeMember(*setting, "universe")};
}

}  // namespace pellora::output

#include "server/show_api/show_change_checks.hpp"

#include "server/access/accounts.hpp"
#include "server/http/http_error.hpp"
#include "show/show_document.hpp"

namespace pellora::server {

namespace {

// A member of an object, with `absent` standing in when it is missing (or the holder is no object).
json::Value memberOr(const json::Value& holder, std::string_view key, json::Value absent) {
  // A holder that is no object also yields `absent`, so lookups can be nested: a show without a
  // map gives null, and looking inside that null gives null again.
  const json::Value* value = holder.is_object() ? json::member(holder, key) : nullptr;
  return value ? *value : absent;
}

json::Value defaultBooth(const json::Value& show) {
  return memberOr(memberOr(show, "sanctuaryMap", nullptr), "defaultBoothId", nullptr);
}

// The caller rules out a null boothId first; otherwise a booth component without an id would match
// it.
bool namesBooth(const json::Value& show, const json::Value& boothId) {
  const json::Value components = memberOr(memberOr(show, "sanctuaryMap", nullptr), "components", nullptr);
  if (!components.is_array()) return false;
  for (const json::Value& component : components.get_array()) {
    if (json::deepEqual(memberOr(component, "id", nullptr), boothId) &&
        json::deepEqual(memberOr(component, "type", nullptr), json::Value("booth"))) {
      return true;
    }
  }
  return false;
}

bool sameMember(const json::Value& a, const json::Value& b, std::string_view key, const json::Value& absent) {
  return json::deepEqual(memberOr(a, key, absent), memberOr(b, key, absent));
}

}  // namespace

void checkShowChange(std::string_view role, const json::Value& current, const json::Value& next) {
  const bool admin = role == kRoleAdmin;
  const json::Value booth = defaultBooth(next);
  if (!json::deepEqual(defaultBooth(current), booth)) {
    if (!admin) throw HttpError(403, "An administrator must change the default viewing booth.");
    // An administrator may clear the default, so null skips the search. The booth is looked up in
    // `next`, so it may be added in the same save.
    if (!booth.is_null() && !namesBooth(next, booth))
      throw HttpError(400, "Choose a sound booth on this map.");
  }
  if (!admin) {
    // The presets in effect are compared, not the stored member, so a save that leaves the
    // effective presets equal passes.
    const json::Value before(show::effectiveColorPresets(current));
    const json::Value after(show::effectiveColorPresets(next));
    if (!json::deepEqual(before, after))
      throw HttpError(403, "An administrator must change the color wheel presets.");
  }
  // This block applies to kRoleEditor alone; the checks around it apply to every role but the
  // administrator.
  if (role == kRoleEditor) {
    for (const char* key : {"fixtures", "profiles", "universes", "sanctuaryMap", "fixtureLayout"}) {
      if (!sameMember(current, next, key, nullptr)) {
        throw HttpError(403, "A Senior Editor or administrator must change the patch or map.");
      }
    }
  }
  if (!admin) {
    // A missing usbOutput equals null, while a missing list equals []. Once one part differs, the
    // remaining comparisons are skipped.
    bool same = sameMember(current, next, "usbOutput", nullptr);
    for (const char* key : {"outputs", "pixelControllers", "triggers"}) {
      same = same && sameMember(current, next, key, json::Array());
    }
    if (!same) throw HttpError(403, "An administrator must change the output or wall-station settings.");
  }
}

}  // namespace pellora::server

/*
 * Turns one request's JSON into a typed PlaybackAction, or throws UserError at the first rule it
 * breaks. parseAction chooses by the "type" text and reads the short actions itself; both audition
 * kinds go through parseAudition, which checks the fields in sequence before it fills in the
 * levels and the pixel part. Later steps there rely on earlier ones having thrown, so the order of
 * the checks matters for more than which sentence the user sees. The plan and the running token
 * are only read, and applying the result is left to the caller.
 */
#include "playback/actions.hpp"

#include "common/errors.hpp"
#include "show/pixel_effects.hpp"
#include "show/scenes.hpp"
#include "show/value_rules.hpp"

namespace pellora::playback {

namespace {

constexpr double kMaxPixelDuration = 86'400'000;
constexpr const char* kBadChannels = "Audition channels must have valid fixture levels.";
constexpr const char* kBadPlayhead = "Choose a valid pixel effect playhead.";

// Static, so that parseAudition can hold a reference to it in place of an absent field.
const json::Value& emptyObject() {
  static const json::Value value = json::Object();
  return value;
}

const json::Value& emptyList() {
  static const json::Value value = json::Array();
  return value;
}

// Each listed fixture's channel indices: 1 to (its level count) distinct indices of its levels.
std::vector<std::size_t> channelList(const json::Value* levels, const json::Value& list) {
  // The levels pointer is null when the audition lists channels for a fixture that its values do
  // not name.
  if (!levels || !levels->is_array() || !list.is_array()) refuseAction(kBadChannels);
  const std::size_t count = levels->get_array().size();
  const json::Array& indices = list.get_array();
  // This also refuses every list for a fixture with no levels, so count is at least 1 when count -
  // 1 is used as the upper bound below.
  if (indices.empty() || indices.size() > count) refuseAction(kBadChannels);
  std::vector<std::size_t> slots;
  std::vector<bool> seen(count, false);
  for (const json::Value& entry : indices) {
    // With four levels, [2, 0] passes and keeps that order, while [4], [1.5] and [0, 0] are
    // refused.
    if (!json::isWholeIn(entry, 0, static_cast<double>(count) - 1)) refuseAction(kBadChannels);
    const auto slot = static_cast<std::size_t>(json::toNumber(entry));
    if (seen[slot]) refuseAction(kBadChannels);
    seen[slot] = true;
    slots.push_back(slot);
  }
  return slots;
}

std::map<std::string, std::vector<std::size_t>, std::less<>> auditionChannels(const json::Value& channels,
                                                                              const json::Value& values) {
  if (!channels.is_object()) refuseAction("Invalid audition channels.");
  std::map<std::string, std::vector<std::size_t>, std::less<>> listed;
  for (const std::string_view fixtureId : json::jsKeys(channels.get_object())) {
    // The second lookup is dereferenced unchecked because the ID comes from the keys of that same
    // object.
    listed.emplace(std::string(fixtureId),
                   channelList(json::member(values, fixtureId), *json::member(channels, fixtureId)));
  }
  return listed;
}

// A fixed playhead inside a given duration, or none at all: {duration, playhead}.
std::pair<std::optional<double>, std::optional<double>> pixelPlayhead(const json::Value& action) {
  const json::Value* pixelDuration = json::member(action, "pixelDuration");
  const json::Value* pixelTime = json::member(action, "pixelTime");
  // Both fields absent is valid and gives two empty optionals; a time without a duration is
  // refused.
  if (!pixelDuration) {
    if (pixelTime) refuseAction(kBadPlayhead);
    return {};
  }
  // The duration is tested first because it is then the inclusive limit for the time: with 5000, a
  // time of 5000 passes and 5001 does not.
  if (!json::isWholeIn(*pixelDuration, 1, kMaxPixelDuration) || !pixelTime ||
      !json::isWholeIn(*pixelTime, 0, json::toNumber(*pixelDuration))) {
    refuseAction(kBadPlayhead);
  }
  return {json::toNumber(*pixelDuration), json::toNumber(*pixelTime)};
}

}  // namespace

// Callers dereference right after a failed check would have called this, so it must never return.
void refuseAction(const std::string& sentence) {
  throw UserError(sentence);
}

ActionKind actionKind(const json::Value& action) {
  // A missing type compares unequal to every name and ends as Unknown instead of throwing here.
  const auto type = json::stringField(action, "type");
  if (type == "fire") return ActionKind::Fire;
  if (type == "master") return ActionKind::Master;
  if (type == "blackout") return ActionKind::Blackout;
  if (type == "audition") return ActionKind::Audition;
  if (type == "audition-update") return ActionKind::AuditionUpdate;
  if (type == "release") return ActionKind::Release;
  return ActionKind::Unknown;
}

bool isLiveAction(ActionKind kind) {
  return kind == ActionKind::Fire || kind == ActionKind::Master || kind == ActionKind::Blackout;
}

std::string auditionEffectKey(const json::Value& pixelLevels, const json::Value& effects) {
  // The enclosing array keeps the two parts apart and makes the text non-empty even for empty
  // parts, which AuditionAction::hasEffects() depends on.
  return json::stringify(json::Array{pixelLevels, effects});
}

PlaybackAction parseAction(const json::Value& action, const ShowPlan& plan,
                           const std::string* runningAudition) {
  switch (actionKind(action)) {
    case ActionKind::Fire: {
      const auto sceneId = json::stringField(action, "sceneId");
      if (!sceneId) refuseAction("That scene was not found.");
      return FireAction{std::string(*sceneId)};
    }
    case ActionKind::Master: {
      const json::Value* value = json::member(action, "value");
      // Both ends are allowed and fractions such as 50.5 are refused, so the cast to int loses
      // nothing.
      if (!value || !json::isWholeIn(*value, 0, 100))
        refuseAction("Master intensity must be between 0 and 100.");
      return MasterAction{static_cast<int>(json::toNumber(*value))};
    }
    case ActionKind::Blackout: {
      const json::Value* value = json::member(action, "value");
      if (!value || !value->is_bool()) refuseAction("Invalid blackout state.");
      return BlackoutAction{value->get_bool()};
    }
    case ActionKind::Audition:
      return parseAudition(action, false, plan, runningAudition);
    case ActionKind::AuditionUpdate:
      return parseAudition(action, true, plan, runningAudition);
    case ActionKind::Release: {
      const json::Value* token = json::member(action, "token");
      if (!token || token->is_null()) return ReleaseAction{};
      const auto text = json::stringOf(*token);
      // A token such as 7 yields anyAudition false with no text, so a malformed token does not
      // widen into releasing whatever is running.
      return ReleaseAction{false, text ? std::optional<std::string>(*text) : std::nullopt};
    }
    case ActionKind::Unknown:
      break;
  }
  refuseAction("Unknown playback action.");
}

PlaybackAction parseAudition(const json::Value& action, bool update, const ShowPlan& plan,
                             const std::string* runningAudition) {
  const json::Value& show = plan.show();
  const show::ShowIndex& index = plan.index();
  AuditionAction audition;
  audition.update = update;

  const json::Value* token = json::member(action, "token");
  if (!token || !show::isKey(*token)) refuseAction("Invalid audition ID.");
  audition.token = std::string(token->get_string());
  // Returned before the other fields are looked at, so a late update is dropped quietly even if
  // the rest of it is invalid. With no audition running, every update is stale.
  if (update && (!runningAudition || *runningAudition != audition.token)) return StaleAuditionUpdate{};

  const json::Value* values = json::member(action, "values");
  // Absent values are passed as null, and the code below dereferences the pointer without a test,
  // so it depends on this call throwing in that case.
  show::validateLevels(index, values ? *values : json::Value());

  const json::Value* channels = json::member(action, "channels");
  // Must follow the level check, since each channel index is bounded by the length of that
  // fixture's array in values.
  if (channels) audition.channels = auditionChannels(*channels, *values);

  const auto [duration, playhead] = pixelPlayhead(action);

  // Effects are timed inside the duration when one is given.
  const json::Value* effects = json::member(action, "pixelEffects");
  show::validateEffects(effects ? *effects : emptyList(), duration);
  // An empty effects list counts as no effects, so the audition then takes the plain pixel path.
  const bool hasEffects = effects && effects->is_array() && !effects->get_array().empty();

  // A channel audition without pixels or effects leaves the pixel look alone; otherwise absent
  // pixels mean every pixel off.
  const json::Value* pixels = json::member(action, "pixels");
  const bool pixelsApply = !(channels && !pixels && !hasEffects);
  const json::Value& pixelLevels = pixels ? *pixels : emptyObject();
  if (pixelsApply) show::validatePixelLevels(show, pixelLevels);

  const json::Value* released = json::member(action, "released");
  show::validateReleased(index, released ? *released : emptyList());

  // Walks the show's fixtures and not the request's keys; a fixture that values leaves out gets no
  // entry at all, rather than zero levels.
  for (const FixturePlan& fixture : plan.fixtures()) {
    if (json::member(*values, fixture.id)) {
      audition.levels[fixture.id] = show::fixtureLevels(show, *fixture.fixture, *values);
    }
  }
  audition.released = show::releasedIds(action);
  if (hasEffects) {
    // Having effects makes pixelsApply true, so these levels have already been through
    // validatePixelLevels. The playhead is kept only in this branch; without effects it is checked
    // and then dropped.
    audition.pixelLevels = pixelLevels;
    audition.effects = *effects;
    audition.effectKey = auditionEffectKey(pixelLevels, *effects);
    audition.playhead = playhead;
  } else if (pixelsApply) {
    // When neither branch runs, pixels stays nullopt and effectKey stays empty, which is how a
    // channels-only audition leaves the pixel look alone.
    audition.pixels = show::paintPixelLook(show::pixelControllersOf(show), pixelLevels);
  }
  return audition;
}

}  // namespace pellora::playback

// The C++ side of the conversion tables (tests/vectors/playback/sequence_to_timeline.json,
// timeline_to_sequence.json) and of the demonstration show's table (tests/vectors/show/demo_show.json).
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "playback/cue_timeline.hpp"
#include "playback/demo_show.hpp"
#include "show/show_document.hpp"
#include "vectors/vector_runner.hpp"

namespace pellora::playback {
namespace {

// The member a JSON pointer names, or null when there is none.
json::Value at(const json::Value& document, std::string_view pointer) {
  const json::Value* value = &document;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);
    const std::size_t end = pointer.find('/');
    std::string token(pointer.substr(0, end));
    pointer = end == std::string_view::npos ? std::string_view() : pointer.substr(end);
    for (std::size_t at = 0; (at = token.find("~1", at)) != std::string::npos;) token.replace(at, 2, "/");
    for (std::size_t at = 0; (at = token.find("~0", at)) != std::string::npos;) token.replace(at, 2, "~");
    if (value->is_object()) {
      value = value->get_object().if_contains(token);
    } else if (value->is_array() && json::isArrayIndexKey(token) &&
               std::stoull(token) < value->get_array().size()) {
      value = &value->get_array()[std::stoull(token)];
    } else {
      value = nullptr;
    }
    if (value == nullptr) return nullptr;
  }
  return *value;
}

PELLORA_VECTOR_FUNCTION("sequenceToTimeline", [](const json::Value& input) -> json::Value {
  return sequenceToTimeline(input.at("show"), input.at("scene"));
});

PELLORA_VECTOR_FUNCTION("timelineToSequence", [](const json::Value& input) -> json::Value {
  return timelineToSequence(input.at("show"), input.at("scene"));
});

// The demonstration show must pass the show check before any of its parts is read.
PELLORA_VECTOR_FUNCTION("demoShow", [](const json::Value& input) -> json::Value {
  const json::Value show = demoShow();
  show::validateShow(show);
  return at(show, input.at("pointer").as_string());
});

}  // namespace
}  // namespace pellora::playback

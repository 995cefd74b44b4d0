// A mutator for fuzz targets whose input is a JSON document (shows, playback scripts): a byte changed
// at random rarely leaves a document that passes the first checks, so values are swapped for ones
// found elsewhere in the same document (ids and names then collide or dangle), entries removed or
// repeated, numbers moved to the edges the rules check. Only the libFuzzer build uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace pellora::fuzz {

inline void collect(json::Value& value, std::vector<json::Value*>& nodes) {
  nodes.push_back(&value);
  if (value.is_array()) {
    for (auto& element : value.get_array()) collect(element, nodes);
  } else if (value.is_object()) {
    for (auto& member : value.get_object()) collect(member.value(), nodes);
  }
}

// Numbers at the edges the rules check: levels, addresses, universes, times, lengths.
// clang-format off
constexpr double kEdges[] = {0, 1, -1, 0.5, 2, 3, 8, 16, 60, 60.5, 100, 128, 255, 256, 511, 512, 513, 1000,
                             3600, 32767, 32768, 65535, 65536, 1e6, 9007199254740992.0, -0.0};
// clang-format on

// One change somewhere in the document. `donor` is a copy of another value of the same document, so
// that ids, names and whole entries move to places where they collide or no longer belong.
inline void change(json::Value& target, const json::Value& donor, std::minstd_rand& random) {
  const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  if (target.is_array() && !target.get_array().empty() && random() % 2 == 0) {
    auto& array = target.get_array();
    const std::size_t at = pick(array.size());
    switch (pick(3)) {
      case 0:
        array.erase(array.begin() + static_cast<std::ptrdiff_t>(at));
        return;
      case 1:
        array.insert(array.begin() + static_cast<std::ptrdiff_t>(pick(array.size() + 1)),
                     json::Value(array[at]));
        return;
      default:
        array[at] = donor;
        return;
    }
  }
  if (target.is_object() && !target.get_object().empty() && random() % 2 == 0) {
    auto& object = target.get_object();
    auto member = object.begin() + static_cast<std::ptrdiff_t>(pick(object.size()));
    if (random() % 2 == 0) {
      object.erase(member);
    } else {
      member->value() = donor;
    }
    return;
  }
  if (json::isNumber(target) && random() % 4 != 0) {
    const double now = json::toNumber(target);
    switch (pick(3)) {
      case 0:
        target = kEdges[pick(std::size(kEdges))];
        return;
      case 1:
        target = now + 1;
        return;
      default:
        target = now - 1;
        return;
    }
  }
  if (target.is_string() && random() % 3 == 0) {
    std::string text(target.get_string());
    switch (pick(4)) {
      case 0:
        text.clear();
        break;
      case 1:
        text += text.empty() ? "x" : text;
        break;
      case 2:
        for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        break;
      default:
        text += "\xF0\x9F\x92\xA1";  // a character of two UTF-16 units
        break;
    }
    target = json::String(text);
    return;
  }
  target = donor;
}

// libFuzzer's mutation of a JSON input: most times parsed and changed as a document, else (and
// whenever the input is no JSON) changed as bytes by libFuzzer's own mutators.
inline std::size_t mutateDocument(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                  unsigned int seed) {
  std::minstd_rand random(seed);
  json::Value document;
  try {
    if (random() % 4 == 0) throw json::ParseError("bytes this time");
    document = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const json::ParseError&) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes) {
    std::vector<json::Value*> nodes;
    collect(document, nodes);
    const json::Value donor = *nodes[random() % nodes.size()];
    change(*nodes[random() % nodes.size()], donor, random);
  }
  const std::string text = json::stringify(document);
  if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

}  // namespace pellora::fuzz

// The value rules every part of the show document is checked with. The browser applies the same rules
// to the same documents, so patterns are matched on ASCII only and lengths count UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace pellora::show {

// Throws UserError with the sentence; every rule failure in the show model goes through here.
[[noreturn]] void fail(const std::string& sentence);

// "Duplicate " + noun + "." — the one message form of every uniqueness check.
std::string duplicateMessage(std::string_view noun);

bool isObject(const json::Value& value);

// Not blank after trimming, and at most maxLength UTF-16 code units before trimming.
bool isText(const json::Value& value, std::size_t maxLength = 64);

// An array with minLength <= size <= maxLength.
bool isList(const json::Value& value, std::size_t maxLength, std::size_t minLength = 0);

// ^[a-z0-9][a-z0-9_-]{0,63}$ and not one of the names that would reach an object's prototype.
bool isKey(const json::Value& value);
bool isKeyText(std::string_view text);
// The pattern alone, without the reserved names.
bool matchesKeyPattern(std::string_view text);

// Exactly 0 or exactly 255.
bool isOnOffLevel(const json::Value& value);

// Four decimal parts without leading zeros, each at most 255, the first from 1 to 223.
bool isIpv4Host(const json::Value& value);

// COM1..COM99999, /dev/ttyUSB<n>, /dev/cu.usbserial… or /dev/tty.usbserial…, letters in either case.
bool isSerialPortPath(const json::Value& value);

// ^[a-z0-9][a-z0-9-]{1,39}$
bool isTriggerKey(const json::Value& value);

// "#" and six hexadecimal digits, either case.
bool isRgbColor(const json::Value& value);

// True when text is the canonical decimal form of a whole number ("0", "17"; no sign, no leading
// zero, no fraction) no larger than maxValue; the number is stored in `out`.
bool parseCanonicalIndex(std::string_view text, std::uint64_t maxValue, std::uint64_t& out);

// The member accessors live with the JSON helpers; the show rules use them under their plain names.
using json::arrayField;
using json::editableList;
using json::hasMember;
using json::isTrue;
using json::listField;
using json::numberOr;
using json::objectField;
using json::stringField;
using json::textField;

// The member follows the text rule (absent fails).
bool isTextField(const json::Value& object, std::string_view key, std::size_t maxLength = 64);

// The value as a whole number in [low, high], else nullopt.
std::optional<std::int64_t> wholeIn(const json::Value& value, double low, double high);

// A whole number as JavaScript prints it (universe numbers and counts in sentences).
std::string numberText(double value);

}  // namespace pellora::show

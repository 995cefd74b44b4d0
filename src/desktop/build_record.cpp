/*
 * Turns a package's JSON build record into a checked BuildRecord, or into nothing when a required
 * part is missing or malformed. readBuildRecord loads and parses the file, buildRecordOf picks out
 * the fields, and parseDateTime converts the date to a UTC instant. Failures travel as empty
 * optionals, and exceptions from parsing are turned into the same result.
 */
#include "desktop/build_record.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/package_layout.hpp"

namespace pellora::desktop {

namespace {

// Reads exactly `digits` decimal digits at `at`.
std::optional<int> number(std::string_view text, std::size_t at, std::size_t digits) {
  // Text that is too short gives nothing, which lets parseDateTime probe fixed columns before it
  // knows the length.
  if (at + digits > text.size()) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

bool isRevision(std::string_view text) {
  return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<Instant> parseDateTime(std::string_view text) {
  auto year = number(text, 0, 4);
  auto month = number(text, 5, 2);
  auto day = number(text, 8, 2);
  // The separators are read only once day has been found, which proves that there are at least ten
  // characters.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // Catches dates whose digits are fine but which don't exist, such as 30 February.
  if (!date.ok()) {
    return std::nullopt;
  }
  Instant instant = std::chrono::sys_days(date);
  if (text.size() == 10) {
    return instant;
  }
  auto hour = number(text, 11, 2);
  auto minute = number(text, 14, 2);
  // The length is at least 11 here, so text[10] exists; the later columns are read only after
  // minute was found.
  if (text[10] != 'T' || !hour || !minute || text.size() < 16 || text[13] != ':' || *hour > 23 ||
      *minute > 59) {
    return std::nullopt;
  }
  instant += std::chrono::hours(*hour) + std::chrono::minutes(*minute);
  // Index 16 is the first character after the minutes. Seconds are optional, and a fraction is
  // accepted only after seconds.
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    auto second = number(text, at + 1, 2);
    if (!second || *second > 59) {
      return std::nullopt;
    }
    instant += std::chrono::seconds(*second);
    at += 3;
    if (at < text.size() && text[at] == '.') {
      std::size_t digits = 0;
      int millis = 0;
      ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Digits past the third are consumed but dropped, so the fraction is cut and not rounded:
        // ".1239" gives 123 ms.
        if (digits < 3) {
          millis = millis * 10 + (text[at] - '0');
        }
        ++digits;
        ++at;
      }
      if (digits == 0) {
        return std::nullopt;
      }
      // Short fractions are scaled up to milliseconds: ".5" is read as 5 and becomes 500.
      for (std::size_t i = digits; i < 3; ++i) {
        millis *= 10;
      }
      instant += std::chrono::milliseconds(millis);
    }
  }
  if (at == text.size()) {
    return std::nullopt;  // a time without an offset would depend on the computer's time zone
  }
  if (text[at] == 'Z' && at + 1 == text.size()) {
    return instant;
  }
  // The length test comes before text[at + 3] is read, and also rules out anything after the
  // offset.
  if ((text[at] == '+' || text[at] == '-') && at + 6 == text.size() && text[at + 3] == ':') {
    auto offsetHours = number(text, at + 1, 2);
    auto offsetMinutes = number(text, at + 4, 2);
    if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
      return std::nullopt;
    }
    auto offset = std::chrono::hours(*offsetHours) + std::chrono::minutes(*offsetMinutes);
    // The offset says how far local time is ahead of UTC, so it is taken away: 10:33:02-06:00
    // becomes 16:33:02 UTC.
    return text[at] == '+' ? instant - offset : instant + offset;
  }
  return std::nullopt;
}

std::optional<BuildRecord> buildRecordOf(const json::Value& value) {
  if (!value.is_object()) {
    return std::nullopt;
  }
  // A missing key and a value that is not a string look the same to the code below.
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const json::Value* member = json::member(value, key);
    if (member == nullptr) {
      return std::nullopt;
    }
    auto string = json::stringOf(*member);
    return string ? std::optional<std::string>(std::string(*string)) : std::nullopt;
  };
  auto revision = text("revision");
  auto version = text("version");
  auto date = text("date");
  if (!revision || !isRevision(*revision) || !version || !date) {
    return std::nullopt;
  }
  auto instant = parseDateTime(*date);
  if (!instant) {
    return std::nullopt;
  }
  // The date is kept as written beside the instant worked out from it.
  BuildRecord record{*revision, *version, *date, *instant, text("target"), false};
  const json::Value* updates = json::member(value, "inAppUpdates");
  record.inAppUpdates = updates != nullptr && updates->is_bool() && updates->as_bool();
  return record;
}

std::optional<BuildRecord> readBuildRecord(const std::filesystem::path& packageRoot) {
  std::ifstream in(packageRoot / platform::kBuildRecordName, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The catch covers parsing and field extraction alike, so a damaged record reads the same as an
  // absent one.
  try {
    return buildRecordOf(json::parse(text.str()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace pellora::desktop

// What the benchmarks that run as plain programs share: their command-line numbers, the machine's
// load when they ran, and percentiles of what they measured.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace pellora::bench {

// The whole number given as --name=N, or `fallback`.
inline int flag(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--" + name + "=")) return std::stoi(arg.substr(name.size() + 3));
  }
  return fallback;
}

// The 1, 5 and 15 minute load averages, printed beside a figure so that a busy machine shows.
inline std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The value at fraction q (0 to 1) of the sorted values, the nearest rank; 0 when there are none.
inline double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace pellora::bench

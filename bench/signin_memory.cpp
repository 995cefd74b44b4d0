// Resident memory of a real booth process after a burst of sign-ins: the console starts with its
// sample show, then 50 sign-ins arrive at once (each a 16 MiB password hash) from 50 loopback
// addresses. Prints the booth's resident memory before, at its peak and after the burst.
//
//   signin_memory [--signins=50]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "server/test_booth.hpp"

namespace {

using namespace pellora::testing;
using namespace pellora::bench;

// The booth is this process's child; its status file gives the resident set.
std::string statusOfChild(const std::string& key) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    std::string value;
    bool child = false;
    while (std::getline(status, line)) {
      if (line.starts_with("PPid:")) child = std::stol(line.substr(5)) == getpid();
      if (line.starts_with(key + ":")) value = line.substr(key.size() + 1);
    }
    if (child) {
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const int signIns = flag(argc, argv, "signins", 50);
  TestBooth booth;
  setUpAdmin(booth);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string before = statusOfChild("VmRSS");

  std::vector<std::thread> clients;
  std::vector<int> statuses(static_cast<std::size_t>(signIns));
  for (int i = 0; i < signIns; ++i) {
    clients.emplace_back([&, i] {
      const std::string source = "127.0." + std::to_string(10 + i / 200) + "." + std::to_string(1 + i % 200);
      statuses[static_cast<std::size_t>(i)] =
          post(booth, "/api/login", R"({"username":"admin1","password":"secret12"})", "", source).status;
    });
  }
  for (auto& client : clients) client.join();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string after = statusOfChild("VmRSS");
  const std::string peak = statusOfChild("VmHWM");
  int signedIn = 0;
  for (const int status : statuses) signedIn += status == 200;

  std::printf("sign-in memory: %d concurrent sign-ins, %d answered 200 (load average %s)\n", signIns,
              signedIn, loadAverage().c_str());
  std::printf("  booth resident memory: before %s, peak %s, after %s\n", before.c_str(), peak.c_str(),
              after.c_str());
  return 0;
}

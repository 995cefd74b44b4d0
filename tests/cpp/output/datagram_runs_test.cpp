/*
 * Checks how datagramRuns splits a list of datagrams into runs that can be handed to the system
 * together. Each case gives the shapes, whether runs are allowed and the expected runs, written as
 * first index and count. One result vector passes through all the cases, so every call also has to
 * clear what the one before left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/datagram_runs.hpp"

namespace pellora::output {
namespace {

constexpr std::uint32_t kNodeA = 0x0A000001;
constexpr std::uint32_t kNodeB = 0x0A000002;

std::vector<DatagramShape> repeated(std::size_t count, std::uint32_t address, std::size_t size) {
  return std::vector<DatagramShape>(count, DatagramShape{address, 6454, size});
}

std::vector<DatagramShape> joined(std::vector<std::vector<DatagramShape>> parts) {
  std::vector<DatagramShape> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The name is printed on a mismatch, since all cases share one loop.
struct RunCase {
  std::string name;
  std::vector<DatagramShape> shapes;
  bool together;
  std::vector<DatagramRun> runs;
};

TEST(DatagramRuns, GroupsRunsOfOneSizeToOneAddressWithinTheSystemsLimits) {
  // Two limits end a run, whichever is met first. At 530 bytes the count decides: 64 datagrams are
  // just 33,920 bytes. At 1450 bytes the total decides: 44 make 63,800, and a 45th would make
  // 65,250. A payload of 1473 bytes with 28 bytes of IPv4 and UDP headers is one over Ethernet's
  // 1500, so it travels alone.
  const std::vector<RunCase> cases = {
      {"nothing to send", {}, true, {}},
      {"32 Art-Net universes to one node", repeated(32, kNodeA, 530), true, {{0, 32}}},
      {"two nodes in turn",
       joined({repeated(3, kNodeA, 530), repeated(2, kNodeB, 530)}),
       true,
       {{0, 3}, {3, 2}}},
      {"the same address on another port",
       {{kNodeA, 6454, 530}, {kNodeA, 4048, 530}},
       true,
       {{0, 1}, {1, 1}}},
      {"a DDP controller's packets, the last one shorter",
       joined({repeated(4, kNodeA, 1450), repeated(1, kNodeA, 298)}),
       true,
       {{0, 5}}},
      {"nothing follows a shorter datagram",
       joined({repeated(2, kNodeA, 1450), repeated(1, kNodeA, 298), repeated(2, kNodeA, 1450)}),
       true,
       {{0, 3}, {3, 2}}},
      {"a longer datagram starts a run of its own",
       joined({repeated(2, kNodeA, 530), repeated(2, kNodeA, 1450)}),
       true,
       {{0, 2}, {2, 2}}},
      {"at most 64 segments", repeated(130, kNodeA, 530), true, {{0, 64}, {64, 64}, {128, 2}}},
      {"at most 65,000 bytes", repeated(50, kNodeA, 1450), true, {{0, 44}, {44, 6}}},
      {"larger than one Ethernet frame: alone",
       joined({repeated(2, kNodeA, 1473), repeated(2, kNodeA, 530)}),
       true,
       {{0, 1}, {1, 1}, {2, 2}}},
      {"one message each when the system takes no runs",
       repeated(3, kNodeA, 530),
       false,
       {{0, 1}, {1, 1}, {2, 1}}},
  };
  // The stale entry makes the first case meaningful: with nothing to send, the result must become
  // empty and not stay untouched.
  std::vector<DatagramRun> runs{{9, 9}};  // overwritten
  for (const RunCase& test : cases) {
    datagramRuns(test.shapes, test.together, runs);
    EXPECT_EQ(runs, test.runs) << test.name;
  }
}

}  // namespace
}  // namespace pellora::output

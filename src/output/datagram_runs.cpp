/*
 * Groups consecutive datagrams to one address and port into runs of indexes into shapes, in their
 * original order.
 */
#include "output/datagram_runs.hpp"

namespace pellora::output {

void datagramRuns(std::span<const DatagramShape> shapes, bool together, std::vector<DatagramRun>& runs) {
  runs.clear();
  std::size_t bytes = 0;
  bool closed = true;  // the last run takes no more datagrams
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const DatagramShape& shape = shapes[i];
    if (!closed) {
      DatagramRun& run = runs.back();
      const DatagramShape& lead = shapes[run.first];
      const bool fits = shape.address == lead.address && shape.port == lead.port && shape.size <= lead.size &&
                        run.count < kMaxRunSegments && bytes + shape.size <= kMaxRunBytes;
      if (fits) {
        ++run.count;
        bytes += shape.size;
        // Sizes 500, 500, 200 can form one run; the 200 closes it, so a following 500 starts
        // another.
        closed = shape.size < lead.size;  // a shorter datagram can only come last
        continue;
      }
    }
    runs.push_back({i, 1});
    bytes = shape.size;
    // Without together, or for an empty or oversized datagram, the run stays at one.
    closed = !together || shape.size > kMaxSegmentSize || shape.size == 0;
  }
}

}  // namespace pellora::output

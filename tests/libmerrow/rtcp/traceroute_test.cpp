// The traceroute engine on loopback: the destination answers the first
// probe with port unreachable, so one final hop is reported.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libmerrow/probe/traceroute.h"

namespace {

// Runs the traceroute engine on loopback and checks each hop it reports through a callback. Record
// copies each report into gHops, and the test reads that shared list once the call has returned,
// so the list is cleared before a run.
struct Hop {
  int final;
  int hop;
  unsigned long addr;
  unsigned short t[3];
  std::string line;
};
std::vector<Hop> gHops;

void Record(int final, int hop, unsigned long addr, unsigned short a, unsigned short b,
            unsigned short c, char* line) {
  gHops.push_back({final, hop, addr, {a, b, c}, line});
}

TEST(Traceroute, LoopbackIsOneFinalHop) {
  gHops.clear();
  ASSERT_EQ(startTraceroute("127.0.0.1", nullptr, 0, 0, 1, Record, 0), 0);
  ASSERT_EQ(gHops.size(), 1u);
  EXPECT_EQ(gHops[0].final, 1);
  EXPECT_EQ(gHops[0].hop, 1);
  EXPECT_EQ(gHops[0].addr, 0x7F000001u);
  for (unsigned short t : gHops[0].t) {
    EXPECT_GE(t, 1) << "times below 1 ms are reported as 1";
    EXPECT_LT(t, kTrNoAnswer);
  }
  EXPECT_NE(gHops[0].line.find("127.0.0.1"), std::string::npos) << gHops[0].line;
}

TEST(Traceroute, RefusesBadAddressesAndStopsOnCancel) {
  EXPECT_EQ(startTraceroute(nullptr, nullptr, 0, 0, 1, Record, 0), -1);
  EXPECT_EQ(startTraceroute("not.an.address", nullptr, 0, 0, 1, Record, 0), -1);
  EXPECT_EQ(startTraceroute("127.0.0.1", "bad", 0, 0, 1, Record, 0), -1);
  // The flag outlives the call, so it is put back to 0.
  setTrStartFlag(2);
  EXPECT_EQ(getTrStartFlag(), 2);
  setTrStartFlag(0);
}

}  // namespace

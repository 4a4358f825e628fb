// The ping engine against loopback: a raw socket on loopback first reads
// our own echo request, which must not end the try.
#include <gtest/gtest.h>

#include <thread>

#include "libmerrow/probe/send_ping.h"

namespace {

TEST(SendPing, LoopbackAnswersEveryTry) {
  EXPECT_EQ(SendPing("127.0.0.1", 3, 0, 0), 0);
  EXPECT_EQ(SendPing("127.0.0.1", 1, 8, 1), 0);
}

TEST(SendPing, RefusesBadArguments) {
  EXPECT_EQ(SendPing(nullptr, 1, 0, 0), -1);
  EXPECT_EQ(SendPing("host.example", 1, 0, 0), -1);
  EXPECT_EQ(SendPing("127.0.0.1", 1, 5000, 0), -1);
  EXPECT_EQ(SendPing("300.1.1.1", 1, 0, 0), -1);
}

TEST(SendPing, TwoThreadsTakeTurns) {
  int a = -9, b = -9;
  std::thread t([&] { a = SendPing("127.0.0.1", 2, 0, 0); });
  b = SendPing("127.0.0.2", 2, 0, 0);
  t.join();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

}  // namespace

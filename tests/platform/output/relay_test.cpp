// The output relay: a reader that does not read holds up no writer; what it
// misses is dropped, counted, and marked where it was lost, in order.
#include "platform/output/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include <gtest/gtest.h>

namespace plat::output {
namespace {

// The bound of a wait on something that would otherwise hang for ever.
constexpr auto kBound = std::chrono::seconds(10);

// Numbered lines, as a chatty program prints them.
std::string Lines(int count) {
  std::string text;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "line %06d\n", i);
    text += line;
  }
  return text;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << std::strerror(errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

std::string ReadToEnd(int fd) {
  std::string got;
  char buf[8192];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

// What a reader got, laid over what was written: the pieces between the
// notices of dropped bytes must be the written text in order, each notice
// counting the gap before the next piece.
struct Reading {
  bool ok = true;
  std::string why;
  size_t reached = 0;     // of the written text, received or noticed
  uint64_t noticed = 0;   // bytes the notices count
};

Reading Reassemble(const std::string& written, const std::string& got) {
  static const std::string kOpen = "\n[";
  static const std::string kClose = " bytes of output dropped]\n";
  Reading r;
  size_t from = 0;
  for (;;) {
    const size_t at = got.find(kOpen, from);
    const size_t to = at == std::string::npos ? got.size() : at;
    const size_t size = to - from;
    if (r.reached + size > written.size() || written.compare(r.reached, size, got, from, size) != 0) {
      r.ok = false;
      r.why = "the bytes after offset " + std::to_string(r.reached) + " are not the next ones written";
      return r;
    }
    r.reached += size;
    if (at == std::string::npos) return r;
    const size_t digits = at + kOpen.size();
    const size_t close = got.find(kClose, digits);
    if (close == std::string::npos || close == digits ||
        got.find_first_not_of("0123456789", digits) != close) {
      r.ok = false;
      r.why = "a broken notice at " + std::to_string(at);
      return r;
    }
    const uint64_t gap = std::stoull(got.substr(digits, close - digits));
    r.noticed += gap;
    r.reached += gap;
    from = close + kClose.size();
  }
}

TEST(RelayTest, AReaderThatStallsLosesTheMiddleAndIsToldWhereAndHowMuch) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Relay relay;
  Relay::Options options;
  options.capacity = 16 * 1024;
  std::string err;
  ASSERT_TRUE(relay.Start(sv[0], options, &err)) << err;
  close(sv[0]);  // the relay sends on its own copy

  // Blocks of lines, in turn through the relay's pipe and by Write, from one
  // writer: the relay keeps them in the order they were written.
  const std::string text = Lines(60000);
  constexpr size_t kBlock = 1200;
  auto writer = std::async(std::launch::async, [&] {
    for (size_t off = 0, i = 0; off < text.size(); off += kBlock, ++i) {
      const size_t n = std::min(kBlock, text.size() - off);
      if (i % 2 == 0) {
        WriteAll(relay.Source(), text.data() + off, n);
      } else {
        relay.Write(text.data() + off, n);
      }
    }
  });
  ASSERT_EQ(writer.wait_for(kBound), std::future_status::ready) << "a writer waited for the reader";
  EXPECT_FALSE(relay.Flush(0));
  const uint64_t dropped = relay.Dropped();
  EXPECT_GT(dropped, 0u);

  // The reader catches up; the relay's end ends the stream.
  auto reader = std::async(std::launch::async, [&] { return ReadToEnd(sv[1]); });
  relay.Stop(10000);
  ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
  close(sv[1]);
  const Reading r = Reassemble(text, reader.get());
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_EQ(r.reached, text.size());
  EXPECT_EQ(r.noticed, dropped);
  EXPECT_EQ(relay.Dropped(), dropped);
}

TEST(RelayTest, APipeNobodyReadsStopsNoWriterAndGetsItsFlagsBack) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Relay relay;
  std::string err;
  ASSERT_TRUE(relay.Start(p[1], {}, &err)) << err;
  EXPECT_NE(fcntl(p[1], F_GETFL) & O_NONBLOCK, 0);

  const std::string text = Lines(100000);
  auto writer = std::async(std::launch::async,
                           [&] { WriteAll(relay.Source(), text.data(), text.size()); });
  ASSERT_EQ(writer.wait_for(kBound), std::future_status::ready) << "a writer waited for the reader";
  relay.Stop(0);
  EXPECT_EQ(fcntl(p[1], F_GETFL) & O_NONBLOCK, 0);

  // Every byte written is in the pipe or counted.
  close(p[1]);
  const Reading r = Reassemble(text, ReadToEnd(p[0]));
  close(p[0]);
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_GT(relay.Dropped(), 0u);
  EXPECT_EQ(r.noticed + (text.size() - r.reached), relay.Dropped());
}

TEST(RelayTest, AReaderThatLeftIsReportedAndWhatFollowsIsCounted) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::promise<void> left;
  Relay relay;
  Relay::Options options;
  options.on_broken = [&] { left.set_value(); };
  std::string err;
  ASSERT_TRUE(relay.Start(sv[0], std::move(options), &err)) << err;
  close(sv[0]);
  close(sv[1]);
  relay.Write("x\n");
  ASSERT_EQ(left.get_future().wait_for(kBound), std::future_status::ready);

  EXPECT_FALSE(relay.Write("abc"));
  EXPECT_EQ(relay.Dropped(), 5u);
  const std::string text = Lines(100000);
  auto writer = std::async(std::launch::async,
                           [&] { WriteAll(relay.Source(), text.data(), text.size()); });
  ASSERT_EQ(writer.wait_for(kBound), std::future_status::ready) << "a writer waited";
  relay.Stop(0);
  EXPECT_EQ(relay.Dropped(), 5u + text.size());
}

}  // namespace
}  // namespace plat::output

// /proc/sys/kvd: the entries' sizes, clear-on-write statistics and the
// figures of the message pools.
#include <cstring>
#include <sstream>

#include "tests/kvd/kvd_test_util.h"

namespace {

using namespace kvd;
using kvd_test::KvdTest;

// An entry that cannot be opened gives the text "errno N". Numbers finds no number in it, so the
// size checks fail and print the reason.
std::string ReadAll(const char* path) {
  int fd = plat_open(path, O_RDONLY);
  if (fd < 0) return "errno " + std::to_string(errno);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = plat_read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  plat_close(fd);
  return out;
}

// The text goes out in a single write, so the result is the count that the entry itself accepted,
// 5 for "1 2 3".
long WriteText(const char* path, const std::string& text) {
  int fd = plat_open(path, O_WRONLY);
  if (fd < 0) return -errno;
  ssize_t n = plat_write(fd, text.data(), text.size());
  plat_close(fd);
  return n < 0 ? -errno : n;
}

// Tabs and line ends both count as separators, so a block printed over several rows becomes one
// flat list. Reading stops at the first thing that is not a number.
std::vector<long> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<long> v;
  long x;
  while (in >> x) v.push_back(x);
  return v;
}

TEST_F(KvdTest, EntriesShowTheirSizes) {
  struct Entry {
    const char* path;
    size_t bytes;
  } entries[] = {
      {"/proc/sys/kvd/pvestate", 272},   {"/proc/sys/kvd/pvestats", 320},   {"/proc/sys/kvd/rtpstats", 256},
      {"/proc/sys/kvd/vidstats", 120},   {"/proc/sys/kvd/vidstate", 60},    {"/proc/sys/kvd/audsyncinfo", 48},
      {"/proc/sys/kvd/vidsyncinfo", 16}, {"/proc/sys/kvd/vidrtpstats", 64}, {"/proc/sys/kvd/perfsummary", 76},
      {"/proc/sys/kvd/callbacks", 44},   {"/proc/sys/kvd/netstats", 96},    {"/proc/sys/kvd/debug-trace", 4},
      {"/proc/sys/kvd/dspUsage/vr02/minCount", 4},    {"/proc/sys/kvd/dspUsage/vr02/summary", 16},
      {"/proc/sys/kvd/ingress-bufs/buf_size", 4},     {"/proc/sys/kvd/ingress-bufs/num_failed_allocs_hdr", 4},
  };
  for (const auto& e : entries) {
    std::string text = ReadAll(e.path);
    // Every four bytes of an entry show as one number: pvestate's 272 bytes must give 68.
    EXPECT_EQ(Numbers(text).size(), e.bytes / 4) << e.path << ": " << text;
  }
}

TEST_F(KvdTest, StatisticsBlocksClearOnWrite) {
  // This is the last word of the block, 3 * 20 + 19 = 79 of 80, so back() below finds it only if
  // the whole block is shown.
  prop_->pveStats[3][19] = 77;
  prop_->vidStats[0] = 5;
  prop_->pveState[0][0] = 9;
  EXPECT_EQ(Numbers(ReadAll("/proc/sys/kvd/pvestats")).back(), 77);
  // The numbers written are not stored; the write reports its full length and every word reads 0
  // afterwards.
  EXPECT_EQ(WriteText("/proc/sys/kvd/pvestats", "1 2 3"), 5);
  for (long v : Numbers(ReadAll("/proc/sys/kvd/pvestats"))) EXPECT_EQ(v, 0);
  EXPECT_EQ(WriteText("/proc/sys/kvd/vidstats", "4"), 1);
  for (long v : Numbers(ReadAll("/proc/sys/kvd/vidstats"))) EXPECT_EQ(v, 0);
  // The state block keeps what is written.
  EXPECT_EQ(WriteText("/proc/sys/kvd/pvestate", "12 13"), 5);
  auto state = Numbers(ReadAll("/proc/sys/kvd/pvestate"));
  // Stops the test before the indexing below if the entry came back short.
  ASSERT_GE(state.size(), 2u);
  EXPECT_EQ(state[0], 12);
  EXPECT_EQ(state[1], 13);
  // callbacks is read-only.
  EXPECT_EQ(plat_open("/proc/sys/kvd/callbacks", O_WRONLY), -1);
}

TEST_F(KvdTest, CallbackCountersAndPoolFigures) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Startup(fd, 0x100, 0x200), 0);
  EXPECT_EQ(ReadAll("/proc/sys/kvd/callbacks"), "0\t1\t1\t0\t0\t0\t0\t0\t0\t0\t0\n");
  EXPECT_EQ(ReadAll("/proc/sys/kvd/ingress-bufs/num_bufs"), "40\n");
  EXPECT_EQ(ReadAll("/proc/sys/kvd/ingress-bufs/num_bufs_hdr"), "80\n");
  // Nothing is queued yet, so every payload buffer is still free.
  EXPECT_EQ(ReadAll("/proc/sys/kvd/ingress-bufs/num_free"), "40\n");
  EXPECT_EQ(ReadAll("/proc/sys/kvd/ingress-bufs/buf_size"), std::to_string(sizeof(KVD_MSG_PAYLOAD)) + "\n");
  // Writing a pool figure does not change the pool.
  EXPECT_EQ(WriteText("/proc/sys/kvd/ingress-bufs/num_free", "1000"), 4);
  auto* event = kvd_test::Sym<int(const KVD_EVENT*)>("kvdEventQueue");
  ASSERT_NE(event, nullptr);
  KVD_EVENT e{1, 0, 0, 0, 0, nullptr};
  // A queued event holds one buffer until it is fetched, hence 39 free. That also shows that the
  // 1000 written above never reached the pool's own count.
  ASSERT_EQ(event(&e), 0);
  EXPECT_EQ(ReadAll("/proc/sys/kvd/ingress-bufs/num_free"), "39\n");
  EXPECT_EQ(ReadAll("/proc/sys/kvd/ingress-bufs/low_water"), "39\n");
  KVD_MSG msg;
  // Fetching the message gives its buffer back, so the free count returns to 40.
  ASSERT_EQ(Waitmsg(fd, &msg), 0);
  EXPECT_EQ(ReadAll("/proc/sys/kvd/ingress-bufs/num_free"), "40\n");
  EXPECT_EQ(WriteText("/proc/sys/kvd/debug-trace", "1"), 1);
  KvdIoDebugArgs io{};
  EXPECT_EQ(Ioctl(fd, kCmdIoDebugSetup, &io), -1);  // traced, same result
  EXPECT_EQ(WriteText("/proc/sys/kvd/debug-trace", "0"), 1);
}

// Reading perfsummary refreshes the echo statistics from the active
// canceller's state block.
int gEchoOp = -1;
// The lambdas that replace the echo entries capture nothing, so the test steers and watches them
// through these globals.
int gEchoAec = 0;
int gEchoFail = 0;

TEST_F(KvdTest, PerfSummaryTakesTheActiveCancellersState) {
  ops_.echo->echoAecIsEnabled = [] { return gEchoAec; };
  ops_.echo->echoCmd = [](int op, int bytes, void* buffer) {
    gEchoOp = op;
    // Fails before touching the buffer, but after noting the operation.
    if (gEchoFail) return -1;
    auto* w = static_cast<int16_t*>(buffer);
    memset(w, 0, static_cast<size_t>(bytes));
    // The operation number is mixed into this figure, so words[12] shows which canceller's answer
    // was used.
    w[kEchoStateErl] = static_cast<int16_t>(100 + op);
    w[kEchoStateErle] = 200;
    w[kEchoStateIngressLoss] = 16 * 6;
    // Losses are kept in sixteenths and shown whole, with the fraction dropped: 63 / 16 shows as
    // 3, not 4.
    w[kEchoStateEgressLoss] = 16 * 3 + 15;
    return 0;
  };
  struct Case {
    int aec;
    // The second canceller answers to the same operation, shifted by kEchoAecOps.
    int op;
  } cases[] = {{0, kEchoGetState}, {1, kEchoGetState + kEchoAecOps}};
  for (const auto& c : cases) {
    gEchoAec = c.aec;
    // The read itself triggers the query, so the flag has to be set before it.
    auto words = Numbers(ReadAll("/proc/sys/kvd/perfsummary"));
    ASSERT_EQ(words.size(), 19u);
    EXPECT_EQ(gEchoOp, c.op);
    EXPECT_EQ(words[12], 100 + c.op);
    EXPECT_EQ(words[13], 200);
    EXPECT_EQ(words[14], c.aec);
    EXPECT_EQ(words[15], 6);
    EXPECT_EQ(words[16], 3);
  }
  // A failed read keeps the last figures.
  gEchoFail = 1;
  // The flag now differs from the last good read, which had 1. If words[14] still shows 1, the
  // failed read changed nothing.
  gEchoAec = 0;
  auto words = Numbers(ReadAll("/proc/sys/kvd/perfsummary"));
  ASSERT_EQ(words.size(), 19u);
  EXPECT_EQ(words[14], 1);
  // Globals outlive the test, so the failure switch is put back for whatever runs next in this
  // process.
  gEchoFail = 0;
}

}  // namespace

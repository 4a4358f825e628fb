// Round trip of one 24-byte message between two threads: over the
// call-manager queues (HCM out, AAL back), and over a plain datagram
// socket pair for comparison.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "libmerrow/foundation/msg_queue.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

// The program's services, which the library binds to.
extern "C" void orvex_syslog(const char*, int, const char*, ...) {}
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace {

// Message type that ends an echo thread; it has to differ from mtSYSINIT, the type of the timed
// messages.
constexpr uint32_t kStop = 0xFFFF;

// Sends each message back before looking at its type, so the stop message is answered too and the
// final receive in BM_RoundTrip does not wait in vain.
void QueueEcho() {
  unsigned char buf[eMSG_BufHCM];
  for (;;) {
    const int n = mMSG_RecvHCM(buf, sizeof buf);
    if (n <= 0) return;
    mMSG_SendToAAL(buf, n);
    if (reinterpret_cast<mMSG_MsgHdr*>(buf)->type == kStop) return;
  }
}

// The same echo over the socket. Datagrams keep their boundaries, so one recv yields one whole
// message.
void PairEcho(int fd) {
  unsigned char buf[eMSG_BufHCM];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    send(fd, buf, static_cast<size_t>(n), 0);
    if (reinterpret_cast<mMSG_MsgHdr*>(buf)->type == kStop) return;
  }
}

// Arg 0: the call-manager queues; arg 1: a socket pair.
void BM_RoundTrip(benchmark::State& state) {
  const bool queues = state.range(0) == 0;
  handset_testing::TempRoot root("merrow-bench");
  if (!root.ok()) {
    state.SkipWithError(root.error().c_str());
    return;
  }
  // The working directory belongs to the whole process, so the path that fails after the change
  // restores it as the normal end does. That happens before root is destroyed.
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(plat::fs::Map("/phone"));

  int pair[2] = {-1, -1};
  // Still without a thread if the queues cannot be made, so the early return there destroys
  // nothing that would need a join.
  std::thread echo;
  if (queues) {
    if (mMSG_MakeQue() != 0) {
      state.SkipWithError("queues not made");
      std::filesystem::current_path(old_cwd);
      return;
    }
    echo = std::thread(QueueEcho);
  } else {
    socketpair(AF_UNIX, SOCK_DGRAM, 0, pair);
    echo = std::thread(PairEcho, pair[1]);
  }
  mMSG_MsgHdr msg;
  mMSG_LoadMsgHdr(&msg, mtSYSINIT, 0, 0, 0);
  unsigned char back[eMSG_BufAAL];
  // One message is in flight at a time: the next send waits for the echo, so the figure is latency
  // and not throughput.
  for (auto _ : state) {
    if (queues) {
      mMSG_SendToHCM(&msg, sizeof msg);
      benchmark::DoNotOptimize(mMSG_RecvAAL(back, sizeof back));
    } else {
      send(pair[0], &msg, sizeof msg, 0);
      benchmark::DoNotOptimize(recv(pair[0], back, sizeof back, 0));
    }
  }
  // The echo thread blocks in its receive, so join would hang without this message. Its echo is
  // taken out as well, and the queues or sockets go only after the join, when the thread no longer
  // uses them.
  msg.type = kStop;
  if (queues) {
    mMSG_SendToHCM(&msg, sizeof msg);
    mMSG_RecvAAL(back, sizeof back);
  } else {
    send(pair[0], &msg, sizeof msg, 0);
    recv(pair[0], back, sizeof back, 0);
  }
  echo.join();
  if (queues) {
    mMSG_DeleteQue();
  } else {
    close(pair[0]);
    close(pair[1]);
  }
  state.SetLabel(queues ? "call-manager queues" : "socket pair");
  std::filesystem::current_path(old_cwd);
}
// Wall time, because this thread sleeps while the other one works and its own processor time would
// miss most of the trip.
BENCHMARK(BM_RoundTrip)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

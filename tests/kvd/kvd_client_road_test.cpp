// The call manager's endpoint client on the loaded driver and the running
// voice framework: start-up, a stream created, attached, queried and
// deleted, and a framework event run as the client's callback.
#include <atomic>
#include <chrono>
#include <thread>

#include "kvd/hdsp/hdsp.h"
#include "kvd/stream/stream.h"
#include "libmerrow/kvdclient/kvd_client.h"
#include "tests/kvd/kvd_test_util.h"

namespace {

using namespace kvd;
using kvd_test::KvdTest;
using kvd_test::Sym;

std::atomic<int> gDigit{-1};

int OnEvent(void* body) {
  const auto* e = static_cast<const KvdEventBody*>(body);
  if (e->code == kKvdEvtDigit) gDigit = e->arg2;
  return 0;
}
int OnPacket(int, KVD_PKT_HDR*, int) { return 0; }

TEST_F(KvdTest, TheEndpointClientRunsAStreamOverTheFramework) {
  ASSERT_EQ(load_rc_, 0);
  auto* init = Sym<void(int, void*)>("initStreamParm");
  auto* toHost = Sym<int(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t)>(
      "_Z20LDX_SendStdMsgToHosttttttttj");
  ASSERT_TRUE(init && toHost);

  const int mode = 0;
  ASSERT_EQ(kvdStartup(OnEvent, OnPacket, &mode), 0);
  KVD_STREAM_PARM p;
  init(0, &p);
  p.codec = 7;
  p.pktPeriod = 20;
  p.vadMode = 0;
  p.cnxMode = KVDCNXMODE_TXRX;
  p.ingressMap.count = 1;
  p.ingressMap.entry[0] = {7, 18};
  p.egressMap = p.ingressMap;
  int id = -1;
  ASSERT_EQ(kvdCreateStream(&p, kMediaVoice, &id), 0);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(kvdAttachDevice(0, id), 0);

  KVD_STREAM_PARM back{};
  ASSERT_EQ(::kvdQueryStream(id, KVDPARM_GET_STREAMPARM, &back), 0);
  EXPECT_EQ(back.codec, 7);
  EXPECT_EQ(back.ingressMap.entry[0].payloadType, 18);
  int32_t codec = -1;
  ASSERT_EQ(::kvdQueryStream(id, KVDPARM_VOICE_CODEC, &codec), 0);
  EXPECT_EQ(codec, 7);

  // A digit the tone engine relays on the stream reaches the callback.
  ASSERT_EQ(toHost(prop_->streams[id].netVhd, kEvtDigitRelay, 0, 4, 0, 0, 0, 0), 0);
  for (int i = 0; i < 200 && gDigit.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(gDigit.load(), 4);

  EXPECT_EQ(kvdDetachDevice(0, id), 0);
  EXPECT_EQ(kvdDeleteStream(id), 0);
  EXPECT_NE(kvdDeleteStream(id), 0);
  EXPECT_EQ(prop_->streams[0].state, 0);
  EXPECT_EQ(kvdShutdown(), 0);
  // The message thread leaves at its next message; the open is released
  // once it has left its wait.
  ASSERT_EQ(toHost(kSysHandle, kEvtRmDebug, 1, 0x55, 0, 0, 0, 0), 0);
  // Three opens at once succeed only when no other open is held.
  auto released = [&] {
    int fds[3];
    int n = 0;
    while (n < 3 && (fds[n] = plat_open("/dev/kvd0", O_RDWR)) >= 0) ++n;
    for (int i = 0; i < n; ++i) plat_close(fds[i]);
    return n == 3;
  };
  bool free = false;
  for (int i = 0; i < 200 && !(free = released()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(free);
}

}  // namespace

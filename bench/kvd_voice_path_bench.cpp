// One 20 ms G.711 frame end to end through two phone devices: two ingress
// ticks of the first (conference, PCM, codec and RTP services) make one RTP
// packet, two egress ticks of the second (RTP, network, codec, conference)
// play it out. The anchor, in the same run, is the G.711 vocoder wrapper
// coding and decoding the same 20 ms directly: the ratio is the framework's
// cost per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/services/services.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/framework/vocoders/vocoder.h"
#include "platform/kernel/klock.h"
#include "platform/kernel/ktasklet.h"

namespace {

// Drives two phone devices by hand, calling their ingress and egress threads directly instead of
// waiting for a frame tick. PCM queued to kA comes back as an RTP packet through the Host
// callback, which leaves it in gRtp; the loop then queues that packet to kB and runs its egress.
// gRtp is the only link between the two devices, so Host must be registered before the loop
// starts.
constexpr uint16_t kA = 0x50, kB = 0x51;
std::vector<uint8_t> gRtp;

void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  if (LDX_MsgDataKind(msg) == LDX_DATA_RTP && (msg->msgFlags & LDX_MsgFlagExtData) != 0) {
    // The bytes are copied because the message is freed below. A later packet replaces an earlier
    // one, so gRtp holds just the latest.
    const auto* b = static_cast<const uint8_t*>(msg->msg.ext.bufp);
    gRtp.assign(b, b + msg->msg.ext.len);
  }
  LDX_FreeSocketMsg_Unprotected(msg);
}
int NoTake(uint16_t, LDX_SOCKET_MSG*) { return 0; }

std::vector<int16_t> Speech(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    s[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 220 * t) + 2000 * std::sin(2 * M_PI * 1170 * t));
  }
  return s;
}
const std::vector<int16_t> kPcm = Speech(160);

// Calls the service's message function directly, with no queue in between, so the command has
// taken effect on return. The current socket and service are set around the call and cleared after
// it. The device must already be open and have the service, as both lookups are dereferenced.
void Cmd(uint16_t handle, uint16_t srvId, uint16_t cmd, uint16_t op1, uint16_t op2) {
  LDX_SOCKET* s = VHD_GetInstance(handle)->socket;
  LDX_SERVICE* srv = LDX_FindServiceById(s, srvId);
  LDX_SOCKET_MSG msg{};
  msg.msg.std = {cmd, op1, op2, 0};
  LDX_SOCKET_MSG rsp{};
  LDX_gSocketContext.curSocket = s;
  LDX_gSocketContext.curService = srv;
  srv->arc->msgFn(srv->serviceData, &msg, &rsp);
  LDX_gSocketContext.curSocket = nullptr;
  LDX_gSocketContext.curService = nullptr;
}

void BM_G711FrameThroughKvd(benchmark::State& state) {
  LDX_SetHostCallback(Host);
  KNL_Init();
  SWB_Init();
  VHD_Init(NoTake);
  LDX_InitMemory();
  VHD_OpenInstance(kA, VHD_TYPE_PHONE);
  VHD_OpenInstance(kB, VHD_TYPE_PHONE);
  Cmd(kA, SRV_ID_CODEC, 0x2B0, 1, 0);
  Cmd(kA, SRV_ID_CODEC, 0x281, 0, 160);
  Cmd(kA, SRV_ID_CODEC, 0x280, 1, 0);
  Cmd(kA, SRV_ID_RTP, 0x680, 1, 0);
  Cmd(kB, SRV_ID_CODEC, 0x2B0, 1, 0);
  Cmd(kB, SRV_ID_RTP, 0x680, 1, 0);
  VHD_INSTANCE* a = VHD_GetInstance(kA);
  VHD_INSTANCE* b = VHD_GetInstance(kB);
  int64_t packets = 0;
  for (auto _ : state) {
    // Without this, a round in which kA sends nothing would replay the previous packet and count
    // it again.
    gRtp.clear();
    for (int t = 0; t < 2; ++t) {
      // The offset is in samples and the length in bytes: each tick takes 80 samples, 160 bytes,
      // so two ticks use up the 160 samples of kPcm.
      LDX_QueueExtIbdMsg(kA, 0, kPcm.data() + 80 * t, 160, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 0x10);
      VHD_IngressThread(a);
    }
    if (!gRtp.empty()) {
      ++packets;
      LDX_QueueExtIbdMsg(kB, 0, gRtp.data(), static_cast<uint16_t>(gRtp.size()), LDX_DATA_RTP,
                         LDX_MsgFlagEgressData, 0);
    }
    VHD_EgressThread(b);
    VHD_EgressThread(b);
    benchmark::DoNotOptimize(gRtp.data());
  }
  // Averaged over iterations, this reads 1 when each pair of ingress ticks yields a packet; a
  // lower value means some rounds had nothing to play.
  state.counters["packets_per_frame"] =
      benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kAvgIterations);
  unsigned long flags;
  local_irq_save(flags);
  VHD_CloseInstance(kA);
  VHD_CloseInstance(kB);
  local_irq_restore(flags);
  // Killing a tasklet may wait for it to finish, so this comes after interrupts are restored.
  tasklet_kill(&KNL_gTasklet);
}
BENCHMARK(BM_G711FrameThroughKvd);

// The anchor: the wrapper alone, 20 ms coded and decoded.
void BM_G711FrameWrapperAlone(benchmark::State& state) {
  const PVE_CONFIG cfg{0x3301, 0x1000, {}};
  alignas(8) unsigned char enc[64] = {}, dec[4096] = {};
  uint16_t mem[1024];
  JB_PAYLOAD_STORE store;
  // Blocks of 20 words hold the 40 bytes of a 5 ms G.711 frame.
  jbStoreInit(&store, mem, 1024, 20);
  *reinterpret_cast<JB_PAYLOAD_STORE**>(dec) = &store;
  vocoder_g711_NB.encCfg(enc, &cfg, 0, 1);
  vocoder_g711_NB.decCfg(dec, &cfg, 0, 1);
  int16_t out[40];
  for (auto _ : state) {
    // Four frames of 40 samples cover the same 160 samples, 20 ms, as one iteration of
    // BM_G711FrameThroughKvd, so the two times divide directly.
    for (int f = 0; f < 4; ++f) {
      uint16_t payload[20];
      int len = 0;
      vocoder_g711_NB.encode(enc, kPcm.data() + 40 * f, payload, 0, &len);
      const int block = jbStoreAlloc(&store);
      memcpy(jbStoreBlock(&store, block), payload, sizeof payload);
      AJC_DECINT di{};
      di.pkt1 = JB_PACKET{JB_CLASS_VOICE << 8 | 0, static_cast<uint16_t>(block << 8), 0, 0};
      di.numCurrPkt = 1;
      vocoder_g711_NB.decode(dec, &di, out);
      benchmark::DoNotOptimize(out);
    }
  }
}
BENCHMARK(BM_G711FrameWrapperAlone);

}  // namespace

BENCHMARK_MAIN();

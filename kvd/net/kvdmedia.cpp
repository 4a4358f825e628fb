// The paced media paths from user space: RTP played at its own pace, coded
// frames written to a stream's decoder, and PCM or G.711 written to a
// device's line, each paced by the frame tick.
#include "kvd/net/kvdnet.h"

#include <algorithm>
#include <cstring>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/hal/audio/halAudioInternal.h"
#include "kvd/hdsp/hdsp.h"
#include "kvd/kvdcmd/kvdcmd.h"
#include "kvd/kvdprop/kvd_prop.h"
#include "platform/kernel/kapi.h"
#include "platform/kernel/klock.h"

namespace kvd {
namespace {

constexpr int kFrameSamples = 80;
constexpr int kFrameBytes = 2 * kFrameSamples;
constexpr int kMaxStreamPayload = 160;
constexpr int32_t kFormatUlaw = kWriteUlaw, kFormatAlaw = kWriteAlaw, kFormatLinear = kWriteLinear16,
                  kFormatHifi = kWriteHifi;

uint32_t gPlayTs[kNumStreams];

uint16_t& WriteTs(int s) { return reinterpret_cast<uint16_t*>(kvdProp.streamWrite)[s]; }

bool StreamWithDevice(int s) {
  return s >= 0 && s < kNumStreams && (kvdProp.attached[s][0] >= 0 || kvdProp.attached[s][1] >= 0);
}

int16_t Ulaw(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  const int t = ((u & 0x0F) << 3) + 0x84;
  const int v = (t << ((u & 0x70) >> 4)) - 0x84;
  return static_cast<int16_t>((u & 0x80) ? -v : v);
}

int16_t Alaw(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t = (t + 0x108) << (seg - 1);
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int PlayCommon(int s, const KVD_PKT_HDR* pkt, int length, int clockMode, bool first) {
  const char* name = first ? "kvdDrvPlayRtpFirstPkt" : "kvdDrvPlayRtp";
  if (!StreamWithDevice(s) || pkt == nullptr || pkt->data == 0 || length < 0) {
    printk("%s: bad stream or buf or vhd or bytecnt\n", name);
    return -1;
  }
  if (pkt->kind != kPktKindRtp) {
    printk("%s: mediatype not RTP %d\n", name, pkt->kind);
    return -1;
  }
  auto* data = reinterpret_cast<uint8_t*>(pkt->data);
  if (length < 8) return -1;
  uint32_t ts = static_cast<uint32_t>(data[4]) << 24 | static_cast<uint32_t>(data[5]) << 16 |
                static_cast<uint32_t>(data[6]) << 8 | data[7];
  if (clockMode == 1) ts /= 2;
  if (first) {
    gPlayTs[s] = ts;
  } else {
    while (static_cast<int32_t>(ts - gPlayTs[s]) > 0) {
      if (wait_event_interruptible(gKvdPlayQueue, gKvdPlayAvail != 0) != 0) return -1;
      gKvdPlayAvail = 0;
      gPlayTs[s] += kFrameSamples;
    }
  }
  hdspRTPRTCPPacketSend(kvdProp.streams[s].netVhd, data, length, 1);
  return 0;
}

// The framework codec of a driver codec for WriteStream, or -1.
int WriteStreamCodec(int codec) {
  static const int kMap[][2] = {{0, 0}, {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},
                                {7, 6}, {8, 8},   {9, 9},   {10, 10}, {11, 11}, {27, 38}, {12, 12},
                                {25, 36}, {26, 37}, {28, 40}, {29, 41}, {30, 42}};
  for (const auto& m : kMap) {
    if (m[0] == codec) return m[1];
  }
  return -1;
}

}  // namespace

int kvdDrvPlayRtpFirstPkt(int s, const KVD_PKT_HDR* pkt, int length, int clockMode) {
  return PlayCommon(s, pkt, length, clockMode, true);
}

int kvdDrvPlayRtp(int s, const KVD_PKT_HDR* pkt, int length, int clockMode) {
  return PlayCommon(s, pkt, length, clockMode, false);
}

int kvdDrvWriteStream(int codec, int s, const void* data, int length) {
  if (!StreamWithDevice(s) || data == nullptr || length <= 0) {
    printk("kvdDrvWriteStream: bad stream or buf or vhd or bytecnt\n");
    return -1;
  }
  if (length > kMaxStreamPayload) {
    printk("kvdWriteStream: payload too large %u\n", static_cast<unsigned>(length));
    return -1;
  }
  const auto* payload = static_cast<const uint8_t*>(data);
  const bool amr = codec >= 15 && codec <= 23;
  const int frames = codec == 9 || codec == 10 ? 3 : amr ? 2 : 1;
  int fw;
  if (amr) {
    const unsigned mode = payload[0] >> 4;
    if (mode > 7) {
      printk("kvdWriteStream: invalid AMR rate %u\n", mode);
      return -1;
    }
    fw = static_cast<int>(mode) + 18;
  } else {
    fw = WriteStreamCodec(codec);
    if (fw < 0) {
      printk("kvdWriteStream: codec %u unsupported\n", static_cast<unsigned>(codec));
      return -1;
    }
  }
  for (int f = 0; f < frames; ++f) {
    if (wait_event_interruptible(gKvdWriteStreamQueue, gKvdWriteStream != 0) != 0) {
      printk("Error: kvdWriteStream: wait_event_interruptible interrupted\n");
      return -1;
    }
    gKvdWriteStream = 0;
    WriteTs(s) = static_cast<uint16_t>(WriteTs(s) + kFrameSamples);
  }
  uint8_t rec[8 + kMaxStreamPayload];
  const uint16_t ts = fw >= 36 && fw <= 62 ? static_cast<uint16_t>(WriteTs(s) / 2) : WriteTs(s);
  const uint16_t hdr[4] = {static_cast<uint16_t>(fw + 0x100), static_cast<uint16_t>(length), 8, ts};
  memcpy(rec, hdr, sizeof hdr);
  memcpy(rec + 8, payload, static_cast<size_t>(length));
  const int r = hdspSendCmdDataAsync(kvdProp.streams[s].netVhd, HAPI_NET_EGRESSPACKET_CMD, HAPI_FORMAT_EXT,
                                     static_cast<uint16_t>(length + 8), rec);
  if (r != 0) printk("hdspSendCmdDataAsync faileld, result=%d", r);
  // Its callers rely on success here.
  return 0;
}

int kvdWrite(int dev, const void __user* buf, size_t count) {
  if (dev < 0 || dev >= kNumDevices) {
    printk("kvdWrite: Device ID is invalid\n");
    return -1;
  }
  KVD_DEV_WRITE& w = DevWrite(dev);
  if (w.format == kFormatHifi) {
    return halHifiAudioWrite(buf, static_cast<int>(count));
  }
  const int per = w.format == kFormatLinear ? 2 : 1;
  if (w.format != kFormatLinear && w.format != kFormatUlaw && w.format != kFormatAlaw) {
    printk("kvdWrite: Unsupported codec type %i\n", w.format);
    return -1;
  }
  if (w.held > 0 && gKvdBufAvail >= KVD_WRITE_CREDIT_MAX) w.held = 0;
  const auto* in = static_cast<const uint8_t __user*>(buf);
  size_t done = 0;
  uint8_t chunk[kFrameBytes];
  while (done < count) {
    const size_t roomSamples = static_cast<size_t>(kFrameBytes - w.held) / 2;
    const size_t take = std::min(roomSamples * per, count - done);
    if (kvdCopyFromUser(chunk, in + done, take) != 0) {
      printk(w.format == kFormatUlaw   ? "kvdWrite: G711u failed to read user buffer\n"
             : w.format == kFormatAlaw ? "kvdWrite: G711a failed to read user buffer\n"
                                       : "kvdWrite: Failed to read user buffer\n");
      return done > 0 ? static_cast<int>(done) : -1;
    }
    auto* frame = reinterpret_cast<int16_t*>(w.partial);
    const size_t samples = take / per;
    for (size_t i = 0; i < samples; ++i) {
      int16_t v;
      if (w.format == kFormatLinear) {
        v = static_cast<int16_t>(chunk[2 * i] | chunk[2 * i + 1] << 8);
      } else {
        v = w.format == kFormatUlaw ? Ulaw(chunk[i]) : Alaw(chunk[i]);
      }
      frame[w.held / 2 + static_cast<int>(i)] = v;
    }
    w.held += static_cast<int32_t>(samples * 2);
    done += samples * per;
    if (w.held == kFrameBytes) {
      if (wait_event_interruptible(gKvdWriteQueue, gKvdBufAvail > 0) != 0) return -1;
      LDX_QueueExtIbdMsg(kvdProp.lineVhd[dev], 0, w.partial, kFrameBytes, LDX_DATA_NB_AUDIO, LDX_MsgFlagEgressData,
                         LDX_EXTDATA_TAG_HOST);
      unsigned long flags;
      local_irq_save(flags);
      --gKvdBufAvail;
      local_irq_restore(flags);
      w.held = 0;
    }
    if (samples == 0) break;
  }
  return static_cast<int>(done);
}

void kvdWriteInit() {
  for (int d = 0; d < kNumDevices; ++d) {
    memset(kvdProp.devWrite[d], 0, sizeof kvdProp.devWrite[d]);
    DevWrite(d).format = kFormatLinear;
  }
  gKvdBufAvail = KVD_WRITE_CREDIT_MAX;
  memset(kvdProp.streamWrite, 0, sizeof kvdProp.streamWrite);
  gKvdWriteStream = 0;
  gKvdPlayAvail = 0;
}

}  // namespace kvd

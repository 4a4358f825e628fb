// Streams and topology.
#include "kvd/stream/stream.h"

#include <cstring>

#include "kvd/kvdprop/kvd_device_ops.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_srtp_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "platform/kernel/klock.h"

namespace kvd {

namespace {

// The framework's one lock: what the event callback reads (the stored
// records, the attached lists, the statistics) changes under it.
struct IrqGuard {
  // The saved state belongs to this guard, so a nested guard restores interrupts to what they
  // were, not simply to on.
  unsigned long flags;
  IrqGuard() { local_irq_save(flags); }
  ~IrqGuard() { local_irq_restore(flags); }
  IrqGuard(const IrqGuard&) = delete;
  IrqGuard& operator=(const IrqGuard&) = delete;
};

constexpr int kdBMin = -50;
constexpr int kdBMax = 18;
// Entry dB + 50 holds 4096 * 10^(dB/20), rounded. 0 dB is entry 50, 4096; -6 dB is entry 44, 2053.
// The range ends at 18 dB because 19 dB would no longer fit int16_t.
constexpr int16_t kdBtoQ12[kdBMax - kdBMin + 1] = {
    13,    15,    16,    18,    21,    23,    26,    29,    33,    37,    41,    46,    52,    58,
    65,    73,    82,    92,    103,   115,   130,   145,   163,   183,   205,   230,   258,   290,
    325,   365,   410,   460,   516,   579,   649,   728,   817,   917,   1029,  1154,  1295,  1453,
    1631,  1830,  2053,  2303,  2584,  2900,  3254,  3651,  4096,  4596,  5157,  5786,  6492,  7284,
    8173,  9170,  10289, 11544, 12953, 14533, 16306, 18296, 20529, 23034, 25844, 28997, 32536,
};

// One byte per pair: 0 none, 1 connected.
uint8_t gDevDev[kNumDevices][kNumDevices];
// The first index is the sending side, so a two-way link between a device and a stream is one
// entry here and one in gStreamDev.
uint8_t gDevStream[kNumDevices][kNumStreams];
uint8_t gStreamDev[kNumStreams][kNumDevices];
uint8_t gStreamStream[kNumStreams][kNumStreams];

// The only range check for the tables: a bad index gives nullptr, which modCnx ignores and
// queryCnx reads as not connected.
uint8_t* Cell(int table, int a, int b) {
  switch (table) {
    case kCnxDevDev:
      return (a >= 0 && a < kNumDevices && b >= 0 && b < kNumDevices) ? &gDevDev[a][b] : nullptr;
    case kCnxDevStream:
      return (a >= 0 && a < kNumDevices && b >= 0 && b < kNumStreams) ? &gDevStream[a][b] : nullptr;
    case kCnxStreamDev:
      return (a >= 0 && a < kNumStreams && b >= 0 && b < kNumDevices) ? &gStreamDev[a][b] : nullptr;
    case kCnxStreamStream:
      return (a >= 0 && a < kNumStreams && b >= 0 && b < kNumStreams) ? &gStreamStream[a][b] : nullptr;
    default:
      xchgAssertFailed("FALSE", "stream", __LINE__);
      return nullptr;
  }
}

// Names the table that holds the reverse direction, to be read with the indices swapped. For pairs
// of the same kind that is the same table.
int Opposite(int type) {
  if (type == kCnxDevStream) return kCnxStreamDev;
  if (type == kCnxStreamDev) return kCnxDevStream;
  return type;
}

uint16_t Vhd(int s) { return kvdProp.streams[s].netVhd; }

// A free slot holds -1, so d must be a real device id; -1 would match a free slot.
bool Attached(int s, int d) { return kvdProp.attached[s][0] == d || kvdProp.attached[s][1] == d; }

// Call this after the table entries are cleared: while searchDevCnx still finds an entry, the
// device stays enabled. Streams come in as -1 and are skipped.
void DisableIfFree(int d) {
  if (d >= 0 && !searchDevCnx(d)) kvdDeviceOps.devEnable(d, 0);
}

void Trace(const char* fn, int s) {
  if (kvdDebugTrace) printk("kvd: %s: streamId=%d\n", fn, s);
}

void TraceDev(const char* fn, int s, int d) {
  if (kvdDebugTrace) printk("kvd: %s: streamId=%d devId=%d\n", fn, s, d);
}

// Flushes the echo state of every device attached to the stream.
void endCallFlush(int s) {
  for (int32_t d : kvdProp.attached[s]) {
    // Also skips free slots, which hold -1.
    if (!kvdDevIdValid(d)) continue;
    const uint16_t h = static_cast<uint16_t>(kvdDevParty(d));
    hdspSendCmd(kSysHandle, kCmdSwbFlush, HAPI_FORMAT_STD, h, h);
  }
}

// Attach and detach both ask this, to raise and then drop the device's call setup.
bool NeedsCallsetup(int s, int d) {
  return kvdIsVoiceStream(s) && kvdToneOps.streamEgrToneActive(s) && kvdDeviceOps.devEgrToneMode(d) == 2;
}

// Removes the switchboard connection between a device and a stream and
// clears the table entries it removed. -1 when neither direction is there.
int disxDevStream(int s, int d) {
  const bool up = gDevStream[d][s] != 0;
  const bool down = gStreamDev[s][d] != 0;
  const int dev = kvdDevParty(d);
  int rc;
  // A link in both directions is taken down with one both-ways command; a single direction must
  // name its sender first.
  if (up && down) {
    rc = kvdSBdisconnect(Vhd(s), kPartyStream, dev, kPartyDevice, kSbBothWays);
  } else if (up) {
    rc = kvdSBdisconnect(dev, kPartyDevice, Vhd(s), kPartyStream, kSbOneWay);
  } else if (down) {
    rc = kvdSBdisconnect(Vhd(s), kPartyStream, dev, kPartyDevice, kSbOneWay);
  } else {
    return -1;
  }
  // The tables change only once the switchboard has agreed, so after a failure they still show the
  // link and the call can be repeated.
  if (rc != 0) return rc;
  gDevStream[d][s] = 0;
  gStreamDev[s][d] = 0;
  return 0;
}

bool DevStreamConnected(int s, int d) { return gDevStream[d][s] != 0 || gStreamDev[s][d] != 0; }

// Works slot by slot and stops at the first failure; that device keeps its slot, and later ones
// are not touched.
int detachAllDev(int s) {
  for (int32_t& slot : kvdProp.attached[s]) {
    // A copy, because the slot is set to -1 before DisableIfFree needs the id.
    const int d = slot;
    if (!kvdDevIdValid(d)) continue;
    if (DevStreamConnected(s, d)) {
      int rc = disxDevStream(s, d);
      if (rc != 0) {
        printk("detachAllDev: failed to disconnect streamId devId %d %d\n", s, d);
        return rc;
      }
    }
    {
      IrqGuard g;
      slot = -1;
    }
    DisableIfFree(d);
  }
  return 0;
}

int vmFreeVhd(int s) {
  const uint16_t vhd = Vhd(s);
  if (kvdIsVideoStream(s)) {
    hdspSendCmd(vhd, kCmdVideoEnable, HAPI_FORMAT_STD, 0, 0);
    hdspSendCmd(vhd, kCmdVideoOn, HAPI_FORMAT_STD, 0, 0);
  }
  // Mode 0 takes the handle out of service. The records below are cleared whatever the framework
  // answers, so a refusal shows only in the return value.
  int rc = hdspSetMode(vhd, 0, 0);
  kvdProp.streams[s].state = 0;
  kvdProp.streams[s].vhdMode = 0;
  return rc == 0 ? 0 : -1;
}

// Without vadMode 1 there is no comfort noise, whatever cngMode says. With it, cngMode 0 and 1
// both give 1, 2 gives 2, and larger values give 3.
int ComfortNoise(const KVD_STREAM_PARM& n) {
  if (n.vadMode != 1) return 0;
  if (n.cngMode <= 1) return 1;
  return n.cngMode == 2 ? 2 : 3;
}

// Maps the record's plcMode to the framework's numbering, which differs: 1 becomes 0 and 2 becomes
// 1. An unknown mode, such as the -1 of initStreamParm, counts as mode 1.
int Concealment(int mode) {
  switch (mode) {
    case 0: return 2;
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
  }
}

// Applies what changed between the stored record and the new one. 0, or -1
// for an unknown codec or a codec the framework refused.
int ConfigureVoiceCodec(int s, const KVD_STREAM_PARM& old, const KVD_STREAM_PARM& n) {
  const uint16_t vhd = Vhd(s);
  // `failed` leads only to the log line at the end; `result` is what the caller sees, and only
  // codec trouble sets it.
  bool failed = false;
  int result = 0;
  // The packet period is part of both the tone relay and the codec settings, so a change of it
  // alone sends both.
  if (n.toneRelay != old.toneRelay || n.pktPeriod != old.pktPeriod) {
    if (hdspSetToneRelayDefaults(vhd, n.toneRelay, n.pktPeriod) != 0) failed = true;
  }
  if (n.codec != old.codec || n.pktPeriod != old.pktPeriod || n.vadMode != old.vadMode) {
    const int fw = kvdCodecToFramework(n.codec);
    if (fw == 0xFF) {
      result = -1;
      failed = true;
    } else {
      const int vad = (n.vadMode == 1 || n.vadMode == 2) ? n.vadMode : 0;
      // A running handle gets the codec at once; otherwise it is stored as the default for the
      // next activation. vhdMode still describes the time before this update, since
      // streamUpdateVoiceParm raises it afterwards.
      const int rc = kvdProp.streams[s].vhdMode == kVhdModeActive ? hdspSetVoiceCodec(vhd, fw, vad, n.pktPeriod)
                                                                 : hdspSetVoiceDefaults(vhd, fw, vad, n.pktPeriod);
      if (rc != 0) {
        printk("KVD: ERROR hdspSetVoiceCodec() FAILED, codec %d, pktPrd %d, vad %d\n", fw, n.pktPeriod, vad);
        result = -1;
        failed = true;
      }
    }
  }
  if (n.cngMode != old.cngMode || n.plcMode != old.plcMode) {
    // Packs three fields into one word: comfort noise in bits 0 to 3, cngParm in bits 8 to 11,
    // concealment from bit 12. With vadMode 1, cngMode 2, cngParm 3 and plcMode 4 this is 2 + 768
    // + 12288 = 13058, or 0x3302.
    const int value = (ComfortNoise(n) & 0xF) + (n.cngParm & 0xF) * 256 + Concealment(n.plcMode) * 4096;
    if (hdspSendCmd(vhd, kCmdVoiceOption, HAPI_FORMAT_STD, 0, static_cast<uint16_t>(value)) != 0) failed = true;
  }
  if (n.gain != old.gain) {
    // The record holds dB, the framework takes a Q12 factor: a gain of -6 is sent as 2053.
    const int q12 = kvddBtoQ12(static_cast<int16_t>(n.gain));
    if (hdspSendCmd(vhd, kCmdVoiceOption, HAPI_FORMAT_STD, 2, static_cast<uint16_t>(q12)) != 0) failed = true;
  }
  if (n.jitDefaults != old.jitDefaults) {
    const int rc = n.jitDefaults == 0 ? hdspSetJitter(vhd, n.jitMin, n.jitMax, n.jitNom, n.jitOptions)
                                      : hdspSetJitter(vhd, 0, 0, 0, 0);
    if (rc != 0) failed = true;
  }
  if (failed) printk("stream: failed to configure netVhd streamId %d \n", s);
  return result;
}

int streamUpdateGenericParm(int s, const KVD_STREAM_PARM& n) {
  // `old` is the stored record itself, not a copy. Each comparison with it must come before the
  // assignment at the end, and the early socket writes below change it directly.
  KVD_STREAM_PARM& old = StreamParm(s);
  const uint16_t vhd = Vhd(s);
  int result = 0;
  // A refused payload map is remembered in `result` but does not stop the update; the remaining
  // settings are still applied and stored.
  if (setRTPPayloadType(vhd, 1, &n.ingressMap) != 0) {
    printk("stream: Failed to assign ingress RTP payload mapping\n");
    result = -1;
  }
  if (setRTPPayloadType(vhd, 0, &n.egressMap) != 0) {
    printk("stream: Failed to assign egress RTP payload mapping\n");
    result = -1;
  }
  hdspSendCmd(vhd, kCmdRtpField, HAPI_FORMAT_STD, kRtpCfgOptions, 3);
  if (n.rtcpInterval != old.rtcpInterval) setRTCPInterval(vhd, n.rtcpInterval);
  // Threads are started or ended only when the connection mode changes; an update that keeps the
  // mode leaves them and the stored sockets alone until the final copy.
  if (n.cnxMode != old.cnxMode) {
    if (n.cnxMode == KVDCNXMODE_INACTIVE) {
      old.rtpSock = n.rtpSock;
      old.rtcpSock = n.rtcpSock;
      // The network threads are ended before the handle drops to mode 0, and the echo flush
      // follows while the devices are still in the attached list.
      if (kvdNetOps.netThreadKill(s) != 0) {
        printk("stream: Failed to kill threads\n");
        result = -1;
      }
      hdspSetMode(vhd, 0, 0);
      kvdProp.streams[s].vhdMode = 0;
      endCallFlush(s);
      hdspSendCmd(vhd, kCmdRtpStatsReset, HAPI_FORMAT_STD, 0, 0);
    } else if (n.rtpSock != 0 && n.rtcpSock != 0) {
      // Both sockets are checked before either is stored or a thread is started, so a bad one
      // returns with the stored record unchanged, its cnxMode included.
      int err = kvdNetOps.sockCheck(n.rtpSock);
      if (err != 0) {
        printk("Invalid RTP socket handle errno=%i\n", err);
        return -1;
      }
      if ((err = kvdNetOps.sockCheck(n.rtcpSock)) != 0) {
        printk("Invalid RTCP socket handle errno=%i\n", err);
        return -1;
      }
      // The start calls below get only the stream id, so the sockets have to be in the stored
      // record first.
      old.rtpSock = n.rtpSock;
      old.rtcpSock = n.rtcpSock;
      // Directions are seen from the DSP: egress threads receive from the network and so belong to
      // the RX modes, ingress threads send and belong to the TX modes.
      if ((n.cnxMode == KVDCNXMODE_TXRX || n.cnxMode == KVDCNXMODE_RXONLY) && kvdNetOps.netStartEgress(s) != 0) {
        printk("stream: Failed to start egress threads\n");
        result = -1;
      }
      if ((n.cnxMode == KVDCNXMODE_TXRX || n.cnxMode == KVDCNXMODE_TXONLY) && kvdNetOps.netStartIngress(s) != 0) {
        printk("stream: Failed to start ingress threads\n");
        result = -1;
      }
    } else {
      // With either socket 0 there is nothing for network threads to work on: the values are
      // recorded and the stream becomes active without them.
      old.rtpSock = n.rtpSock;
      old.rtcpSock = n.rtcpSock;
    }
  }
  if (n.resetStats != 0) hdspSendCmd(vhd, kCmdRtpStatsReset, HAPI_FORMAT_STD, 0, 0);
  // The guard lasts until the return, so the event callback cannot see a half-copied record.
  IrqGuard g;
  old = n;
  // The reset is a one-time request. Clearing it in the stored copy keeps a record that is queried
  // and passed back to streamModify from resetting the statistics again.
  old.resetStats = 0;
  return result;
}

int streamUpdateVoiceParm(int s, const KVD_STREAM_PARM& n) {
  Trace("streamUpdateVoiceParm", s);
  // The sessions are set up before streamUpdateGenericParm can start the network threads, so the
  // first packet already meets the new parameters.
  if (kvdSrtpOps.srtpSet(s, n.srtp) != 0) printk("stream: SRTP setup failed\n");
  // Must run before streamUpdateGenericParm, which overwrites the stored record; afterwards old
  // and new would be equal and no codec change would be sent.
  int result = ConfigureVoiceCodec(s, StreamParm(s), n);
  const int rc = streamUpdateGenericParm(s, n);
  if (rc != 0) result = rc;
  if (n.cnxMode != KVDCNXMODE_INACTIVE) {
    // Comes last, so the handle goes active with codec, payload maps and sockets already applied.
    // The change to inactive is made in streamUpdateGenericParm.
    hdspSetMode(Vhd(s), kVhdModeActive, 0);
    kvdProp.streams[s].vhdMode = kVhdModeActive;
  }
  return result;
}

int streamUpdateVideoParm(int s, const KVD_STREAM_PARM& n) {
  Trace("streamUpdateVideoParm", s);
  const uint16_t vhd = Vhd(s);
  const KVD_STREAM_PARM& old = StreamParm(s);
  if (kvdSrtpOps.srtpSet(s, n.srtp) != 0) printk("stream: SRTP setup failed\n");
  int result = 0;
  // Unlike the voice path, the video codec settings are sent on each update, without comparing
  // them with the stored record.
  const int fw = kvdCodecToFramework(n.videoCodec);
  if (fw == 0xFF) {
    result = -1;
  } else if (hdspSetVideoDefaults(vhd, fw, n.videoKbps, n.videoFps, &n) != 0) {
    printk("KVD: ERROR hdspSetVideoDefaults() FAILED, codec %d, kbps %d, fps %d\n", fw, n.videoKbps, n.videoFps);
    result = -1;
  }
  // `old` refers to the stored record, so this comparison has to precede streamUpdateGenericParm.
  if (n.vjitDefaults != old.vjitDefaults) {
    if (n.vjitDefaults == 0) {
      hdspSetJitter(vhd, n.vjitMin, n.vjitMax, n.vjitNom, n.vjitOptions);
    } else {
      hdspSetJitter(vhd, 0, 0, 0, 4096);
    }
  }
  const int rc = streamUpdateGenericParm(s, n);
  if (rc != 0) result = rc;
  const uint16_t active = n.cnxMode != KVDCNXMODE_INACTIVE ? 1 : 0;
  hdspSendCmd(vhd, kCmdVideoEnable, HAPI_FORMAT_STD, active, 0);
  hdspSendCmd(vhd, kCmdVideoOn, HAPI_FORMAT_STD, 0, active);
  // vhdMode is only raised here; streamUpdateGenericParm has already set it to 0 when the stream
  // went inactive.
  if (active) kvdProp.streams[s].vhdMode = kVhdModeActive;
  return result;
}

int Update(int s, const void* parm) {
  KVD_STREAM_PARM n;
  // Copies the caller's bytes into a local record, so parm needs no alignment but must cover a
  // whole KVD_STREAM_PARM.
  memcpy(&n, parm, sizeof n);
  return kvdIsVideoStream(s) ? streamUpdateVideoParm(s, n) : streamUpdateVoiceParm(s, n);
}

// The party (handle, switchboard party type) of a topology endpoint.
struct Party {
  int handle;
  int type;
  int dev;  // the device, or -1 for a stream
};

Party StreamParty(int s) { return {Vhd(s), kPartyStream, -1}; }
Party DevParty(int d) { return {kvdDevParty(d), kPartyDevice, d}; }

// Devices are switched on before the switchboard connects them; DisableFreeParties undoes this
// after a failure for devices without another link.
void EnableParties(const Party& a, const Party& b) {
  if (a.dev >= 0) kvdDeviceOps.devEnable(a.dev, 1);
  if (b.dev >= 0) kvdDeviceOps.devEnable(b.dev, 1);
}

void DisableFreeParties(const Party& a, const Party& b) {
  DisableIfFree(a.dev);
  DisableIfFree(b.dev);
}

int CopyOut(void __user* to, const void* from, unsigned long n, const char* failText) {
  if (kvdCopyToUser(to, from, n) != 0) {
    // The text goes through %s, so a percent sign in it is not taken as a format.
    printk("%s", failText);
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" {

int kvddBtoQ12(int dB) {
  // Out-of-range gains are clamped, not refused: 25 gives the 18 dB factor 32536, and -80 gives
  // the -50 dB factor 13.
  if (dB < kdBMin) dB = kdBMin;
  if (dB > kdBMax) dB = kdBMax;
  return kdBtoQ12[dB - kdBMin];
}

void initStreamParm(int, void* parm) {
  KVD_STREAM_PARM p;
  memset(&p, 0, sizeof p);
  // -1 is no codec, so where this serves as the stored record, the first update with a codec of 0
  // or more differs and is sent.
  p.codec = -1;
  p.pktPeriod = -1;
  p.vadMode = -1;
  p.cngMode = 0;
  p.plcMode = -1;
  p.jitDefaults = 1;
  p.jitMin = p.jitMax = p.jitNom = p.jitOptions = 0xFFFF;
  p.gain = -1;
  p.toneRelay = -1;
  for (int32_t& v : p.voiceSpare) v = -1;
  p.videoCodec = -1;
  p.vjitDefaults = 1;
  p.vjitMin = p.vjitMax = p.vjitNom = p.vjitOptions = 0xFFFF;
  // Starting from inactive makes the first active update count as a mode change, which is what
  // starts the network threads.
  p.cnxMode = KVDCNXMODE_INACTIVE;
  p.rtcpInterval = 0xFFFF;
  memcpy(parm, &p, sizeof p);
}

// Only forgets the links: no disconnect goes to the switchboard and no device is disabled.
void topologyReset() {
  memset(gDevDev, 0, sizeof gDevDev);
  memset(gDevStream, 0, sizeof gDevStream);
  memset(gStreamDev, 0, sizeof gStreamDev);
  memset(gStreamStream, 0, sizeof gStreamStream);
}

// The range test comes first and guards the slot lookup; the other stream checks rely on this for
// ids from outside.
int streamIdValid(int s) { return s >= 0 && s < kNumStreams && kvdProp.slots[s].present != 0; }

int kvdIsVideoStream(int s) { return streamIdValid(s) && kvdProp.slots[s].mediaType == kMediaVideo; }

// Voice is each valid stream that is not video, so an invalid id is neither of the two.
int kvdIsVoiceStream(int s) { return streamIdValid(s) && !kvdIsVideoStream(s); }

// A negative devType marks an id without a device; it is asked only for ids inside the range.
int kvdDevIdValid(int d) { return d >= 0 && d < kNumDevices && kvdDeviceOps.devType(d) >= 0; }

int kvdIsStreamAndDeviceSameType(int s, int d) {
  if (!streamIdValid(s) || !kvdDevIdValid(d)) return 0;
  const int type = kvdDeviceOps.devType(d);
  return (kvdIsVoiceStream(s) && type == kMediaVoice) || (kvdIsVideoStream(s) && type == kMediaVideo);
}

int kvdAreStreamsSameType(int s1, int s2) {
  return streamIdValid(s1) && streamIdValid(s2) && kvdProp.slots[s1].mediaType == kvdProp.slots[s2].mediaType;
}

int kvdAreDevicesSameType(int d1, int d2) {
  return kvdDevIdValid(d1) && kvdDevIdValid(d2) && kvdDeviceOps.devType(d1) == kvdDeviceOps.devType(d2);
}

// The line's handle goes before the HAL handle. There is no range check, so d must have passed
// kvdDevIdValid or lie in the device range.
int kvdDevParty(int d) {
  const uint16_t line = kvdProp.lineVhd[d];
  return line == kNoLineVhd ? kvdProp.halHandle[d] : line;
}

int getAttDevNum(int s) {
  int n = 0;
  for (int32_t d : kvdProp.attached[s]) n += d >= 0;
  return n;
}

// Attaching a device twice is logged but succeeds without using a second slot. With {3, -1},
// adding 5 gives {3, 5}; another device is then refused with -1.
int addAttDev(int s, int d) {
  IrqGuard g;
  if (Attached(s, d)) {
    printk("addAttDev: devId %d already in streamId %d list\n", d, s);
    return 0;
  }
  for (int32_t& slot : kvdProp.attached[s]) {
    if (slot < 0) {
      slot = d;
      return 0;
    }
  }
  printk("addAttDev: Failed to store devId %d to streamId %d list\n", d, s);
  return -1;
}

int rmAttDev(int s, int d) {
  IrqGuard g;
  for (int32_t& slot : kvdProp.attached[s]) {
    if (slot == d) {
      // Leaves a hole instead of moving entries up: {3, 5} without 3 becomes {-1, 5}, and the next
      // addAttDev fills the first slot.
      slot = -1;
      return 0;
    }
  }
  printk("rmAttDev: devId %d not found from streamId %d list\n", d, s);
  return -1;
}

// Returns no count, and entries beyond those found are left as they were, so a caller that needs
// to know the end must preset the list.
int streamGetIdListFromDevId(int d, int* streamLst, int lstSize) {
  if (lstSize <= 0) {
    xchgAssertFailed("lstSize > 0", "stream", __LINE__);
    return -1;
  }
  if (streamLst == nullptr) {
    xchgAssertFailed("NULL != streamLst", "stream", __LINE__);
    return -1;
  }
  int n = 0;
  for (int s = 0; s < kNumStreams; ++s) {
    if (!Attached(s, d)) continue;
    // More streams than the list holds is an error, though the first lstSize ids have already been
    // written.
    if (n == lstSize) return -1;
    streamLst[n++] = s;
  }
  return n == 0 ? -1 : 0;
}

// Looks at both directions against devices and streams alike; one remaining entry keeps the device
// enabled. An id out of range counts as unconnected.
int searchDevCnx(int d) {
  if (d < 0 || d >= kNumDevices) return 0;
  for (int i = 0; i < kNumDevices; ++i) {
    if (gDevDev[d][i] || gDevDev[i][d]) return 1;
  }
  for (int s = 0; s < kNumStreams; ++s) {
    if (gDevStream[d][s] || gStreamDev[s][d]) return 1;
  }
  return 0;
}

void modCnx(int table, int value, int a, int b) {
  uint8_t* c = Cell(table, a, b);
  if (c != nullptr) *c = static_cast<uint8_t>(value);
}

int queryCnx(int table, int a, int b) {
  const uint8_t* c = Cell(table, a, b);
  return c != nullptr ? *c : 0;
}

// Takes the first present slot of the wanted media type whose state is 0. streamIdOut is written
// only on success.
int streamCreate(const void* parm, int type, int* streamIdOut) {
  int s = 0;
  for (; s < kNumStreams; ++s) {
    if (streamIdValid(s) && kvdProp.slots[s].mediaType == type && kvdProp.streams[s].state == 0) break;
  }
  if (s == kNumStreams) {
    printk("ERROR: streamCreate - unable to create stream of type (%d)!\n", type);
    return -1;
  }
  kvdProp.streams[s].state = kStreamCreated;
  Trace("streamCreate", s);
  const int rc = Update(s, parm);
  if (rc != 0) {
    printk("ERROR: streamCreate - unable to create stream of type (%d)!\n", type);
    // Nothing the failed update started runs on for the freed slot.
    KVD_STREAM_PARM& stored = StreamParm(s);
    // Update can fail after streamUpdateGenericParm has stored the new mode and started threads,
    // for instance when only the codec was refused. The stored mode therefore tells whether there
    // is something to stop.
    if (stored.cnxMode != KVDCNXMODE_INACTIVE) {
      kvdNetOps.netThreadKill(s);
      IrqGuard g;
      stored.cnxMode = KVDCNXMODE_INACTIVE;
    }
    vmFreeVhd(s);
    kvdSrtpOps.srtpClear(s);
    kvdProp.streams[s].state = 0;
    return rc;
  }
  *streamIdOut = s;
  return 0;
}

// A failed update is not rolled back as in streamCreate: the stream stays created with whatever
// was applied.
int streamModify(int s, const void* parm) {
  if (!streamIdValid(s)) return -1;
  if (kvdProp.streams[s].state != kStreamCreated) {
    printk("streamMod: streamId %d not created yet!\n", s);
    return -1;
  }
  return Update(s, parm);
}

int streamDelete(int s) {
  Trace("streamDelete", s);
  if (!streamIdValid(s)) {
    printk("streamDelete: streamId not valid %d\n", s);
    return -1;
  }
  // A slot that is not in the created state, such as one already deleted, is refused.
  if (kvdProp.streams[s].state != kStreamCreated) return -1;
  KVD_STREAM_PARM& parm = StreamParm(s);
  const uint16_t vhd = Vhd(s);
  // Threads are stopped before the handle is freed and before the SRTP sessions are cleared
  // further down.
  if (parm.cnxMode != KVDCNXMODE_INACTIVE) {
    if (kvdNetOps.netThreadKill(s) != 0) printk("streamDelete: Failed to kill threads\n");
    {
      IrqGuard g;
      parm.cnxMode = KVDCNXMODE_INACTIVE;
    }
    // A synchronous command: the framework answers with interrupts on.
    endCallFlush(s);
  }
  if (hdspSendCmd(vhd, kCmdRtpStatsReset, HAPI_FORMAT_STD, 0, 0) != 0) printk("stream: Failed to reset RTP statistics\n");
  {
    // The event callback reads these statistics, so they are cleared with interrupts off, in a
    // block of their own to keep that time short.
    IrqGuard g;
    memset(kvdProp.pveStats[s], 0, sizeof kvdProp.pveStats[s]);
    memset(kvdProp.pveState[s], 0, sizeof kvdProp.pveState[s]);
    // There is one set of video statistics, not one per stream, so only the video stream's end may
    // clear it.
    if (s == kVideoStream) {
      memset(kvdProp.vidStats, 0, sizeof kvdProp.vidStats);
      memset(kvdProp.vidState, 0, sizeof kvdProp.vidState);
    }
  }
  if (vmFreeVhd(s) != 0) {
    printk("streamDelete: not able to free netvhd for streamId %d\n", s);
    return -1;
  }
  int rc = detachAllDev(s);
  if (rc != 0) {
    printk("streamDelete: failed to detach devices from streamId %d\n", s);
    return rc;
  }
  kvdSrtpOps.srtpClear(s);
  kvdProp.streams[s].state = 0;
  return 0;
}

int streamDevAttach(int s, int d) {
  TraceDev("streamDevAttach", s, d);
  if (!streamIdValid(s)) {
    printk("streamDevAttach: streamId not valid %d\n", s);
    return -1;
  }
  if (!kvdDevIdValid(d)) {
    printk("streamDevAttach: devid not valid %d\n", d);
    return -1;
  }
  if (!kvdIsStreamAndDeviceSameType(s, d)) {
    printk("ERROR: streamDevAttach - streamId (%d) and devId (%d) not same type.\n", s, d);
    return -1;
  }
  // Enabled before the connection is made. If that fails, DisableIfFree turns the device off again
  // only when no other link uses it.
  kvdDeviceOps.devEnable(d, 1);
  if (kvdSBconnect(Vhd(s), kPartyStream, kvdDevParty(d), kPartyDevice, kSbBothWays) != 0) {
    printk("streamDevAttach: failed to attach dev %d to streamId %d \n", d, s);
    DisableIfFree(d);
    return -1;
  }
  // One both-ways connection is recorded as two entries, so streamDevTopology can later remove a
  // single direction.
  gStreamDev[s][d] = 1;
  gDevStream[d][s] = 1;
  if (addAttDev(s, d) != 0) {
    printk("streamDevAttach: failed to update attdev list streamId devId %d %d\n", s, d);
    return -1;
  }
  if (NeedsCallsetup(s, d)) kvdDeviceOps.devCallsetup(d, 1);
  return 0;
}

int streamDevDetach(int s, int d) {
  TraceDev("streamDevDetach", s, d);
  if (!streamIdValid(s) || !kvdDevIdValid(d)) {
    printk("streamDevDetach: streamId devId invalid %d %d\n", s, d);
    return -1;
  }
  // Dropped first, while the device is still attached and connected.
  if (NeedsCallsetup(s, d)) kvdDeviceOps.devCallsetup(d, 0);
  if (rmAttDev(s, d) != 0) {
    printk("streamDevDetach: rmAttDev failed streamId %d devId %d\n", s, d);
    return -1;
  }
  printk("streamDevDetach: sb disconnect\n");
  // streamDevTopology may have removed both directions already while the device stayed attached;
  // disxDevStream would answer -1 for that, so it is asked only when a link exists.
  if (DevStreamConnected(s, d)) {
    int rc = disxDevStream(s, d);
    if (rc != 0) {
      printk("streamDevDetach: ERROR setting switchboard disconnection\n");
      return rc;
    }
  }
  DisableIfFree(d);
  return 0;
}

// Changes the directions of a link, never the attached list. The type tells what p1 and p2 are:
// for kCnxDevStream p1 is the device and p2 the stream, for kCnxStreamDev the reverse. One-way
// means from p1 to p2.
int streamDevTopology(int p1, int p2, int type, int mode) {
  if (kvdDebugTrace) {
    printk("kvd: %s: party1=%d party2=%d type=%d, mode=%d\n", "streamDevTopology", p1, p2, type, mode);
  }
  if (type < kCnxDevDev || type > kCnxStreamStream || mode < kTopoDisconnect || mode > kTopoBothWays) return -1;
  Party a{};
  Party b{};
  switch (type) {
    case kCnxDevDev:
      // The type checks also validate both ids, so they must come before DevParty and StreamParty,
      // which index without checking.
      if (!kvdAreDevicesSameType(p1, p2)) return -1;
      a = DevParty(p1);
      b = DevParty(p2);
      break;
    case kCnxDevStream:
      if (!kvdIsStreamAndDeviceSameType(p2, p1)) return -1;
      if (!Attached(p2, p1)) {
        printk("streamDevTopology failed: devId %d not attached to streamId %d\n", p1, p2);
        return -1;
      }
      a = DevParty(p1);
      b = StreamParty(p2);
      break;
    case kCnxStreamDev:
      if (!kvdIsStreamAndDeviceSameType(p1, p2)) return -1;
      if (!Attached(p1, p2)) {
        printk("streamDevTopology failed: devId %d not attached to streamId %d\n", p2, p1);
        return -1;
      }
      a = StreamParty(p1);
      b = DevParty(p2);
      break;
    // After the range check on type, only kCnxStreamStream is left here.
    default:
      if (!kvdAreStreamsSameType(p1, p2)) return -1;
      a = StreamParty(p1);
      b = StreamParty(p2);
      break;
  }
  const int opp = Opposite(type);
  // Removes one direction, and counts a missing one as success, so repeated calls do no harm. The
  // entry is cleared before DisableFreeParties, which would otherwise still find the link and
  // leave the devices on.
  auto disconnect = [](int table, int x, int y, const Party& src, const Party& dst) {
    if (!queryCnx(table, x, y)) return 0;
    int rc = kvdSBdisconnect(src.handle, src.type, dst.handle, dst.type, kSbOneWay);
    if (rc != 0) return rc;
    modCnx(table, 0, x, y);
    DisableFreeParties(src, dst);
    return 0;
  };
  if (mode == kTopoDisconnect) {
    // If the first direction cannot be removed, the second is not tried and stays in its table.
    int rc = disconnect(type, p1, p2, a, b);
    if (rc != 0) return rc;
    return disconnect(opp, p2, p1, b, a);
  }
  // The forward link is made before the reverse one is removed. Turning a two-way link into
  // one-way thus keeps an entry in the tables throughout, and the devices are not disabled in
  // between.
  if (mode == kTopoOneWay) {
    if (!queryCnx(type, p1, p2)) {
      EnableParties(a, b);
      int rc = kvdSBconnect(a.handle, a.type, b.handle, b.type, kSbOneWay);
      if (rc != 0) {
        DisableFreeParties(a, b);
        return rc;
      }
      modCnx(type, 1, p1, p2);
    }
    return disconnect(opp, p2, p1, b, a);
  }
  // The connect is sent even when one or both directions exist; the tables are then simply set to
  // 1 again.
  EnableParties(a, b);
  int rc = kvdSBconnect(a.handle, a.type, b.handle, b.type, kSbBothWays);
  if (rc != 0) {
    DisableFreeParties(a, b);
    return rc;
  }
  modCnx(type, 1, p1, p2);
  modCnx(opp, 1, p2, p1);
  return 0;
}

int kvdQueryStream(int s, int parm, void __user* result) {
  if (!streamIdValid(s) || parm < 0 || parm > kMaxQueryParm || result == nullptr) {
    printk("kvdQueryStream: invalid parm streamId %d, parmId %d\n", s, parm);
    return -1;
  }
  // Ties each parameter to its media type: voice values for voice streams, the video value for
  // video streams, and the range from jitter to RTP statistics for either.
  const bool ok = (parm >= KVDPARM_VOICE_CODEC && parm <= KVDPARM_VOICE_PLC && kvdIsVoiceStream(s)) ||
                  (parm == KVDPARM_VIDEO_FIRST && kvdIsVideoStream(s)) ||
                  (parm >= KVDPARM_JITTER && parm <= KVDPARM_GET_RTP_STATS);
  if (!ok) {
    printk("kvdQueryStream: mismatched parm streamId %d, parmId %d\n", s, parm);
    return -1;
  }
  const KVD_STREAM_PARM& p = StreamParm(s);
  const char* kValueFail = "kvdQueryStream: Failed to return value to user pointer\n";
  // The voice values are answered only for a created stream; the later parameters do not ask for
  // that state.
  if (parm <= KVDPARM_VOICE_PLC && kvdProp.streams[s].state != kStreamCreated) return -1;
  switch (parm) {
    case KVDPARM_VOICE_CODEC: return CopyOut(result, &p.codec, 4, kValueFail);
    case KVDPARM_VOICE_PKTPERIOD: return CopyOut(result, &p.pktPeriod, 4, kValueFail);
    case KVDPARM_VOICE_SILSUP: {
      // Two values are returned, so the user's buffer needs 8 bytes here, not 4.
      const int32_t v[2] = {p.vadMode, p.cngMode};
      return CopyOut(result, v, sizeof v, "kvdQueryStream: Failed KVDPARM_VOICE_SILSUP\n");
    }
    case KVDPARM_VOICE_PLC: return CopyOut(result, &p.plcMode, 4, kValueFail);
    case KVDPARM_JITTER: {
      if (getAttDevNum(s) == 0) {
        printk("Stream ID %d not connected\n", s);
        return -1;
      }
      uint16_t status[kJitterStatusBytes / 2];
      if (hdspSendCmdData(Vhd(s), kCmdJitterStatus, HAPI_FORMAT_EXT, sizeof status, status) != 0) return -1;
      // The framework's figure counts eight units to the millisecond, so 480 is returned as 60;
      // the fraction is cut off.
      const int32_t ms = status[0] / 8;
      return CopyOut(result, &ms, 4, "kvdQueryStream: Failed KVDPARM_JITTER\n");
    }
    case KVDPARM_GET_STREAMPARM:
      return CopyOut(result, &p, sizeof p, "kvdQueryStream: Failed KVDPARM_GET_STREAMPARM\n");
    case KVDPARM_GET_RTP_STATS: {
      if (hdspGetRtpStats(Vhd(s), 0) != 0) return -1;
      int32_t stats[kRtpStatWords];
      {
        // Copied to the stack under the guard so the values belong together. The guard ends before
        // CopyOut, because a copy to user space may fault and must not run with interrupts off.
        IrqGuard g;
        memcpy(stats, kvdProp.rtpStats[s], sizeof stats);
      }
      return CopyOut(result, stats, sizeof stats, "kvdQueryStream: Failed KVDPARM_GET_RTP_STATS\n");
    }
    default: return -1;
  }
}

}  // extern "C"

}  // namespace kvd

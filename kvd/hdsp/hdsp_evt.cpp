// hdspEvntCb: every framework event becomes a KVD event message, a
// statistic, a packet for the network path, a tone report or a log line.
// It runs in the framework's context with interrupts off: plain stores and
// the message pools only.
#include <cstring>

#include "kvd/hdsp/hdsp.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"

namespace kvd {

namespace {

// Performance summary words.
enum PerfWord : int {
  // Words 0 and 1 have no name here because VideoStats writes them by bare index, so a new word
  // must not take either number.
  kPerfVidRtp12 = 2,
  kPerfVidRtp14 = 3,
  kPerfVoiceRtp12 = 4,
  kPerfVoiceRtp14 = 5,
  kPerfVoiceRtp10 = 6,
  kPerfVidRtp10 = 7,
  kPerfPve0 = 8,
  kPerfVidTimestamp = 9,
  kPerfAudSync = 10,
  kPerfVidSync = 11,
  kPerfEchoErl = 12,
  kPerfEchoErle = 13,
  kPerfEchoMode = 14,
  kPerfEchoIngressLoss = 15,
  kPerfEchoEgressLoss = 16,
  kPerfVoiceRatio = 17,
  kPerfVidRatio = 18,
};

// Data words of an extended event, when it carries at least n of them.
const uint16_t* Data(const HAPI_EVT* e, size_t n) {
  // In an extended event hsxop1 is the payload's length in bytes and hsxop2 holds its address, so
  // n words need 2n bytes: RtpStats asks for 30 words and turns away anything under 60 bytes. In
  // another format hsxop2 is a plain value that must not be followed as a pointer.
  if (e->hsxformat != HAPI_EVT_FORMAT_EXT || e->hsxop2.ref == nullptr || e->hsxop1 < n * 2) {
    printk("hdspEvntCb: event 0x%x from handle %d too short (%d bytes)\n", e->hsxevt, e->hsxdevhdl, e->hsxop1);
    return nullptr;
  }
  return static_cast<const uint16_t*>(e->hsxop2.ref);
}

// High word first: 0x0001 then 0x0002 gives 0x00010002. The shift is done unsigned so that a set
// top bit is harmless, but a counter above 0x7FFFFFFF comes out negative. IcpLoad's pairs have the
// opposite word order and cannot use this.
int32_t U32(const uint16_t* d, int hi) { return static_cast<int32_t>((static_cast<uint32_t>(d[hi]) << 16) | d[hi + 1]); }

// The record is a local, so its address holds only during the kvdEventQueue call. The pointer ext
// carries no length of its own; EchoData sends the byte count in a1.
void Event(uint32_t code, int32_t a1, int32_t a2, const void* ext) {
  KVD_EVENT e{code, a1, a2, 0, 0, ext};
  kvdEventQueue(&e);
}

void Packet(const HAPI_EVT* e, int stream) {
  if (stream < 0 || e->hsxformat != HAPI_EVT_FORMAT_EXT) return;
  // A receive-only stream sends nothing to the network, so what the DSP produced for it ends here,
  // RTCP as well as RTP.
  if (StreamParm(stream).cnxMode == KVDCNXMODE_RXONLY) return;
  // Only the RTCP event is marked as RTCP. The other three packet events that hdspEvntCb routes
  // here, video included, go out as RTP. The header holds the payload's address as an integer, and
  // the length is passed beside it.
  KVD_PKT_HDR hdr{e->hsxevt == HAPI_NET_INGRESS_RTCP_EVT ? kPktKindRtcp : kPktKindRtp, 0,
                  reinterpret_cast<uintptr_t>(e->hsxop2.ref)};
  kvdNetOps.dspPacket(stream, &hdr, e->hsxop1);
}

void DigitRelay(const HAPI_EVT* e, int stream) {
  if (stream < 0) {
    printk("hdspEvntCb: HAPI_PTE_DR_EGRESS_EVT: unknown vhdHdl %d\n", e->hsxdevhdl);
    return;
  }
  // One event goes to each attached device, not to the stream: two devices give two events, none
  // gives none. A free slot holds -1, which is why negative entries are passed over.
  for (int32_t dev : kvdProp.attached[stream]) {
    if (dev >= 0) Event(kKvdEvtDigit, dev, e->hsxop2.val, nullptr);
  }
}

void ToneGen(const HAPI_EVT* e, int stream) {
  if (stream < 0) {
    printk("hdspEvntCb: HAPI_PTE_TONE_GEN_EVT: unknown vhdHdl %d\n", e->hsxdevhdl);
    return;
  }
  const uint16_t* d = Data(e, 3);
  if (d == nullptr) return;
  if (d[0] == 0xFF) printk("hdspEvntCb: HAPI_PTE_TONE_GEN_EVT: NetVHD handle %d dialstring completed\n", e->hsxdevhdl);
  if (d[0] == 0xFFFF) {
    printk("hdspEvntCb: HAPI_PTE_TONE_GEN_EVT: NetVHD handle %d custom tone completed or timed out\n", e->hsxdevhdl);
  }
  // The two end codes above only add a log line. They reach the tone layer like any other first
  // word, so it must be ready to see 0xFF and 0xFFFF too.
  kvdToneOps.ringEvent(stream, d[0], d[1], d[2], 0);
}

void PveStats(const HAPI_EVT* e, int stream) {
  const uint16_t* d = Data(e, 24);
  if (stream < 0 || d == nullptr) return;
  int32_t* w = kvdProp.pveStats[stream];
  // Words 0 and 14 keep the latest value while the others add up over events, so the two kinds
  // must not be swapped when the layout changes. The sums run until a write to the pvestats entry
  // clears them.
  w[0] = d[0];
  for (int i = 1; i <= 13; ++i) w[i] += d[i];
  w[14] = d[14];
  w[15] += d[15];
  // The last four sums skip a gap in the event: w[16] takes d[20] and w[19] takes d[23], which is
  // why 24 words are asked for although only 20 are kept.
  for (int i = 16; i <= 19; ++i) w[i] += d[i + 4];
  // There is one such word for all streams, so the stream that reported last is the one shown. A
  // d[0] of 160 gives 20.
  kvdProp.perfSummary[kPerfPve0] = d[0] / 8;
}

void PveState(const HAPI_EVT* e, int stream) {
  const uint16_t* d = Data(e, kPveStateWords);
  if (stream < 0 || d == nullptr) return;
  for (int i = 0; i < kPveStateWords; ++i) {
    // Words 2 and 11 are signed and need the sign extended: 0xFFF6 is stored as -10, where the
    // plain copy would give 65526. The whole row is a snapshot, replaced at each event.
    kvdProp.pveState[stream][i] = (i == 2 || i == 11) ? static_cast<int16_t>(d[i]) : d[i];
  }
}

void RtpStats(const HAPI_EVT* e, int stream) {
  const uint16_t* d = Data(e, 30);
  if (stream < 0 || d == nullptr) return;
  int32_t* w = kvdProp.rtpStats[stream];
  // Unpacks 30 event words into 16 integers: six pairs first, then a mix of single words and
  // pairs. Words 15 and 20 of the event are not stored, so the indexes below do not run on evenly.
  for (int i = 0; i < 6; ++i) w[i] = U32(d, 2 * i);
  w[6] = d[12];
  w[7] = d[13];
  w[8] = d[14];
  w[9] = U32(d, 16);
  w[10] = U32(d, 18);
  w[11] = d[21];
  w[12] = U32(d, 22);
  w[13] = U32(d, 24);
  w[14] = U32(d, 26);
  w[15] = U32(d, 28);
  int32_t* p = kvdProp.perfSummary;
  const bool video = stream == kVideoStream;
  p[video ? kPerfVidRtp10 : kPerfVoiceRtp10] = w[10];
  // The ratio is w[3]'s share of the sum in hundredths of a percent: w[2] = 990 and w[3] = 10 give
  // 10 * 10000 / 1000 = 100. It is worked in 64 bits because the product passes 32 bits once w[3]
  // exceeds 214748. With w[2] at zero the previous ratio stays, and the second test keeps a
  // negative w[3] from making the divisor zero.
  const int64_t sent = static_cast<int64_t>(w[2]) + w[3];
  if (w[2] != 0 && sent != 0) {
    p[video ? kPerfVidRatio : kPerfVoiceRatio] = static_cast<int32_t>(static_cast<int64_t>(w[3]) * 10000 / sent);
  }
  p[video ? kPerfVidRtp12 : kPerfVoiceRtp12] = w[12];
  p[video ? kPerfVidRtp14 : kPerfVoiceRtp14] = w[14];
  // Released last, so that the waiter finds the row and the summary complete. An event rejected at
  // the top releases nobody.
  hdspRtpStatsArrived();
}

void IcpLoad(const HAPI_EVT* e) {
  const uint16_t* d = Data(e, 16);
  if (d == nullptr) return;
  // Low word first here: d[0] = 0x86A0 and d[1] = 1 make 100000.
  const int64_t total = (static_cast<int64_t>(d[1]) << 16) | d[0];
  auto load = [&](int lo) -> int32_t {
    // With no total there is nothing to divide by, and the load is reported as 0.
    if (total == 0) return 0;
    const int64_t idle = (static_cast<int64_t>(d[lo + 1]) << 16) | d[lo];
    // The load is what the idle share leaves of 100: idle 25000 of 100000 gives 75. The highest
    // pair used below is words 14 and 15, just within the 16 asked for.
    return static_cast<int32_t>(100 - 100 * idle / total);
  };
  // dspUsage: minimum, maximum, average, current.
  kvdProp.dspUsage[3] = load(4);
  kvdProp.dspUsage[1] = load(14);
  kvdProp.dspUsage[0] = load(12);
  kvdProp.dspUsage[2] = load(10);
  hdspIcpStatsArrived();
}

void VideoStats(const HAPI_EVT* e) {
  const uint16_t* d = Data(e, kVidStatWords);
  if (d == nullptr) return;
  // Every word is added to its running sum, and the two summary words below copy sums, not this
  // event's values.
  for (int i = 0; i < kVidStatWords; ++i) kvdProp.vidStats[i] += d[i];
  kvdProp.perfSummary[0] = kvdProp.vidStats[15];
  kvdProp.perfSummary[1] = kvdProp.vidStats[27];
  // Taken from this event alone, unlike the two above: a d[0] of 3000 gives 33.
  kvdProp.perfSummary[kPerfVidTimestamp] = d[0] / 90;
}

void VideoState(const HAPI_EVT* e) {
  const uint16_t* d = Data(e, kVidStateWords);
  if (d == nullptr) return;
  for (int i = 0; i < kVidStateWords; ++i) kvdProp.vidState[i] = d[i];
}

void Sync(const HAPI_EVT* e, int stream) {
  const uint16_t* d = Data(e, 4);
  if (d == nullptr) return;
  // Word 2 is signed, so 0xFFEC is kept as -20.
  const int32_t d2 = static_cast<int16_t>(d[2]);
  int32_t* rec = nullptr;
  if (e->hsxevt == kEvtSync) {
    // Audio has a record per stream, and a stream outside that table gets none. The summary word
    // is still updated then, while video has a single record and does not look at the stream.
    if (stream >= 0 && stream < kNumAudSync) rec = kvdProp.audSync[stream];
    kvdProp.perfSummary[kPerfAudSync] = d2;
  } else {
    rec = kvdProp.vidSync;
    kvdProp.perfSummary[kPerfVidSync] = d2;
  }
  if (rec != nullptr) {
    // The record starts with the event's last word, so its order is d[3], d[0], d[1], d[2].
    rec[0] = d[3];
    rec[1] = d[0];
    rec[2] = d[1];
    rec[3] = d2;
  }
}

void EchoData(const HAPI_EVT* e, uint32_t code) {
  if (e->hsxformat != HAPI_EVT_FORMAT_EXT || e->hsxop2.ref == nullptr) return;
  // No minimum length is asked for, unlike in Data(); the byte count travels as the event's first
  // argument, and whoever reads the block has to go by it.
  Event(code, e->hsxop1, 0, e->hsxop2.ref);
}

void EchoState(const HAPI_EVT* e) {
  static const char* const kStates[] = {"quiescent", "receive", "send", "doubletalk"};
  const uint16_t op1 = e->hsxop1;
  const int v = static_cast<int16_t>(e->hsxop2.val);
  // Bit 7 of op1 tells a state change from a measurement. In a state change bits 1 and 2 of each
  // operand pick the name, so op1 = 4 with op2 = 2 prints "send (from receive)". The mask keeps
  // the index inside the four names.
  if ((op1 & 0x80) == 0) {
    printk("ECAN %s (from %s)\n", kStates[(op1 >> 1) & 3], kStates[(e->hsxop2.val >> 1) & 3]);
    return;
  }
  // Rounds a value in 1/256 steps to the nearest whole: 1700, about 6.64, becomes 1828 / 256 = 7.
  // The cases that print v use the unscaled value.
  const int q8 = (v + 128) / 256;
  switch (op1 & 0xFF) {
    case 0xF8: printk("ERL=%d\n", q8); break;
    case 0xF9: printk("ECAN bulk delay %d ms\n", v); break;
    case 0xFA: printk("ECAN high MIPS=%d ms\n", v); break;
    case 0xFB: printk("ECAN round trip delay %d ms\n", v); break;
    case 0xFC: printk("ECAN autotune aborted, too noisy (Lsin=%d)\n", q8); break;
    case 0xFD: printk("ECAN autotune silence measure (Lsin=%d)\n", q8); break;
    case 0xFE:
      if (v != 0) {
        printk("ECAN autotune mode (0x%x)\n", e->hsxop2.val);
      } else {
        printk("ECAN autotune complete\n");
      }
      break;
    default: printk("ECAN STATE_EVT unknown\n"); break;
  }
}

void FrameworkError(const HAPI_EVT* e) {
  static const char* const kNames[] = {"HHAPI_COMM_ERROR",        "HHAPI_DSP_NOT_READY",     "HHAPI_CBK_REG_FAIL",
                                       "HHAPI_BAD_CBK",           "HHAPI_BAD_VHDHDL",        "HHAPI_INVALID_REQID",
                                       "HHAPI_MSGQ_ERROR",        "HHAPI_BAD_TX_MSG_LENGTH", "HHAPI_BAD_RX_MSG_LENGTH",
                                       "HHAPI_DSPNUM_INVALID",    "HHAPI_DSPNUM_UNAVAILABLE", "HHAPI_TCB_NONE_FREE",
                                       "HHAPI_MSQ_SEND"};
  const uint16_t op1 = e->hsxop1;
  // The names are picked by the high byte less one, so 0x0300 picks kNames[2] and the table must
  // keep the order of the codes. A code with a nonzero low byte, or outside the range, is logged
  // as a resource manager error.
  if (op1 >= HHAPI_COMM_ERROR && op1 <= HHAPI_MSQ_SEND && (op1 & 0xFF) == 0) {
    printk("hdspEvntCb: NetVHD handle %d host HAPI error, %s\n", e->hsxdevhdl, kNames[(op1 >> 8) - 1]);
  } else {
    printk("hdsp: Resource manager error %d, sub-error %d\n", op1, e->hsxop2.val);
  }
}

void RmDebug(const HAPI_EVT* e) {
  if (e->hsxop1 == 0) {
    printk("hdsp: Frame sync jitter is %d ms\n", e->hsxop2.val);
  } else if (e->hsxop1 == 1) {
    printk("hdsp: DSP assert on line 0x%04x\n", e->hsxop2.val);
    // Of these reports only the assert is queued as an event, with the line as its first argument;
    // the others end in the log.
    Event(kKvdEvtDspAssert, e->hsxop2.val, 0, nullptr);
  } else {
    printk("KVD: RM debug event op1 %i op2 %i\n", e->hsxop1, e->hsxop2.val);
  }
}

const char* FwCodecName(int fw) {
  struct Name {
    int fw;
    const char* name;
  };
  static const Name kNames[] = {
      {0, "G.711 u-law 64 kbps"},
      {1, "G.711 a-law 64 kbps"},
      {2, "G.726 16 kbps"},
      {3, "G.726 24 kbps"},
      {4, "G.726 32 kbps"},
      {5, "G.726 40 kbps"},
      {6, "G.729A 8 kbps"},
      {8, "G.729E 11.8 kbps"},
      {9, "G.723.1 5.3 kbps"},
      {10, "G.723.1 6.3 kbps"},
      {11, "G.728 16 kbps"},
      {12, "Broadvoice 16 kbps"},
      {13, "Linear PCM 128 kbps"},
      {18, "GSM AMR 4.75 kbps"},
      {19, "GSM AMR 5.15 kbps"},
      {20, "GSM AMR 5.9 kbps"},
      {21, "GSM AMR 6.7 kbps"},
      {22, "GSM AMR 7.4 kbps"},
      {23, "GSM AMR 7.95 kbps"},
      {24, "GSM AMR 10.2 kbps"},
      {25, "GSM AMR 12.2 kbps"},
      {36, "G711 wideband - uLaw - 128 kbps"},
      {37, "G711 wideband - aLaw - 128 kbps"},
      {38, "BroadVoice Wide Band 32 kbps"},
      {39, "linear PCM - 256 kbps"},
      {40, "G.722 - 64 kbps, mode 1 => 64 kbps audio"},
      {41, "G.722 - 64 kbps, mode 2 => 56 kbps audio"},
      {42, "G.722 - 64 kbps, mode 3 => 48 kbps audio"},
  };
  // The numbers have gaps (7, 14 to 17, 26 to 35), so the table is searched and not indexed.
  for (const Name& n : kNames) {
    if (n.fw == fw) return n.name;
  }
  return "unknown codec";
}

void RateChange(const HAPI_EVT* e, int stream) {
  const uint16_t op1 = e->hsxop1;
  if (e->hsxop2.val == 0) {
    static const char* const kVad[] = {"no VAD", "generic VAD", "built-in VAD"};
    // For the encoder op1 packs two values: 0x0206 is VAD kind 2, "built-in VAD", with codec 6,
    // "G.729A 8 kbps".
    const int vad = op1 >> 8;
    printk("hdsp: encoder rate change for 0x%x to %s %s\n", e->hsxdevhdl, FwCodecName(op1 & 0xFF),
           vad < 3 ? kVad[vad] : "unknown VAD");
  } else if (e->hsxop2.val == 1) {
    printk("hdsp: decoder rate change for 0x%x to %s\n", e->hsxdevhdl, FwCodecName(op1 & 0xFF));
    if (stream < 0) {
      printk("hdspEvntCb: HAPI_NET_INGRESSPACKET_EVT: unknown vhdHdl %d\n", e->hsxdevhdl);
      return;
    }
    // Only a decoder change is passed on, as the driver's codec number; a framework codec without
    // one is reported as -1.
    Event(kKvdEvtDecoderRate, stream, kvdCodecFromFramework(op1), nullptr);
  } else {
    printk("hdsp: PVE Codec for VHD %d rate change unknown, op1: %d, op2: %d\n", e->hsxdevhdl, op1, e->hsxop2.val);
  }
}

void RtpRxError(const HAPI_EVT* e) {
  static const char* const kNames[] = {"HAPI_RTP_EGRESS_ERROR_CLEARED",
                                       "HAPI_RTP_EGRESS_ERROR_INVALID_PACKET_LENGTH",
                                       "HAPI_RTP_EGRESS_ERROR_PAYLOAD_TYPE",
                                       "HAPI_RTP_EGRESS_ERROR_UNKNOWN_RTCP_PACKET_TYPE",
                                       "HAPI_RTP_EGRESS_ERROR_WRONG_VERSION",
                                       "HAPI_RTP_EGRESS_ERROR_NO_SUPPORT"};
  if (e->hsxop1 <= 5) {
    printk("hdspEvntCb: NetVHD handle %d. Error evt = %s.\n", e->hsxdevhdl, kNames[e->hsxop1]);
  } else {
    printk("hdspEvntCb: NetVHD handle %d. Error evt = %d.\n", e->hsxdevhdl, e->hsxop1);
  }
}

void CodecException(const HAPI_EVT* e) {
  const int h = e->hsxdevhdl;
  const int v = e->hsxop2.val;
  switch (e->hsxop1) {
    case 0x10:
      printk("hdspEvntCb: NetVHD handle %d. Error evt = HAPI_CODEC_EXCEPTION_EVT(PVEEXCEPTION_ENC_ALG_UNSUPPORTED). "
             "payloadCode = %d\n",
             h, v);
      break;
    case 0x11:
      printk("hdspEvntCb: NetVHD handle %d. Error evt = HAPI_CODEC_EXCEPTION_EVT(PVEEXCEPTION_DEC_ALG_UNSUPPORTED). "
             "payloadCode = %d\n",
             h, v);
      break;
    case 0x12:
      printk("hdspEvntCb: NetVHD handle %d. Error evt = HAPI_CODEC_EXCEPTION_EVT(PVEEXCEPTION_SUPERINTERVAL). max "
             "packet size = %d bytes\n",
             h, v);
      break;
    default: printk("hdspEvntCb: NetVHD handle %d. Error evt = HAPI_CODEC_EXCEPTION_EVT\n", h); break;
  }
}

}  // namespace

extern "C" void hdspEvntCb(HAPI_EVT* e, int) {
  if (e == nullptr) return;
  // This is -1 for a handle that belongs to no stream, which is normal for system-wide events. It
  // is therefore not rejected here, and each handler given the stream has to test it before using
  // it as an index.
  const int stream = hdspVhdToStream(e->hsxdevhdl);
  switch (e->hsxevt) {
    case HAPI_NET_INGRESSPACKET_EVT:
    case HAPI_NET_INGRESS_RTP_EVT:
    case HAPI_NET_INGRESS_RTCP_EVT:
    case HAPI_NET_INGRESS_VIDEO_RTP_EVT: Packet(e, stream); break;
    case kEvtDigitRelay: DigitRelay(e, stream); break;
    case kEvtToneGen: ToneGen(e, stream); break;
    case kEvtModeChange: printk("hdsp: mode change event 0x%x %d %d\n", e->hsxdevhdl, e->hsxop1, e->hsxop2.val); break;
    case kEvtJitter:
      printk("hdsp: NetVHD jitter buffer event, handle: 0x%x, op1:%d, op2:%d\n", e->hsxdevhdl, e->hsxop1,
             e->hsxop2.val);
      break;
    case kEvtVhdException:
      printk("hdsp: VHD Handle %d exception event op1:%d  op2:%d\n", e->hsxdevhdl, e->hsxop1, e->hsxop2.val);
      break;
    case kEvtPveStats: PveStats(e, stream); break;
    case kEvtPveState: PveState(e, stream); break;
    case kEvtRtpStats: RtpStats(e, stream); break;
    case kEvtIcpLoad: IcpLoad(e); break;
    case kEvtVideoStats: VideoStats(e); break;
    case kEvtVideoState: VideoState(e); break;
    case kEvtSync:
    case kEvtVideoSync: Sync(e, stream); break;
    case kEvtAecCoeffs: EchoData(e, kKvdEvtAecCoeffs); break;
    case kEvtAecState: EchoData(e, kKvdEvtAecState); break;
    case kEvtEcanState: EchoData(e, kKvdEvtEcanState); break;
    case kEvtEcanCoeffs: EchoData(e, kKvdEvtEcanCoeffs); break;
    case kEvtAecCanceller:
    case kEvtEcanCanceller: EchoState(e); break;
    case kEvtFrameworkError: FrameworkError(e); break;
    case kEvtRmDebug: RmDebug(e); break;
    case kEvtRateChange: RateChange(e, stream); break;
    case kEvtSuperPktSize:
      printk("hdsp: PVE egress superpkt frame size change for VHD %d new frame size: %d ms\n", e->hsxdevhdl,
             e->hsxop1);
      break;
    case kEvtCngState:
      // Just 0 and 1 are known states. A known state on a handle without a stream is dropped
      // without a log line.
      if (e->hsxop1 <= 1) {
        if (stream >= 0) Event(kKvdEvtCng, stream, e->hsxop1, nullptr);
      } else {
        printk("hdsp: Unknown CNG state change for VHD %d, op1: %d, op2: %d\n", e->hsxdevhdl, e->hsxop1,
               e->hsxop2.val);
      }
      break;
    case kEvtRtpRxError: RtpRxError(e); break;
    case kEvtSsrcCollision:
      // The two operands are the halves of one 32-bit number, op1 the upper: 0x1234 and 0x5678
      // make 0x12345678. The unsigned factor keeps the product from overflowing an int.
      printk("hdspEvntCb: NetVHD handle %d. Error evt = HAPI_RTP_EGRESS_SSRC_COLLISION. SSRC=%d\n", e->hsxdevhdl,
             static_cast<int>(e->hsxop1 * 65536u + e->hsxop2.val));
      break;
    case kEvtCodecException: CodecException(e); break;
    default: break;  // overload and underrun reports, and the rest
  }
}

// The active canceller's state block into the performance summary: its ERL
// and ERLE estimates, which canceller runs, and its two losses in dB.
extern "C" void hdspUpdateEcanStats() {
  const bool aec = kvdEchoOps.echoAecIsEnabled() != 0;
  int16_t state[kEchoStateBytes / 2] = {};
  // Both cancellers answer the same request, the AEC's code lying kEchoAecOps higher. If the
  // request fails, the summary keeps its previous echo words.
  if (kvdEchoOps.echoCmd(aec ? kEchoGetState + kEchoAecOps : kEchoGetState, kEchoStateBytes, state) != 0) {
    printk("kvd: Failed to read the echo canceller's statistics\n");
    return;
  }
  int32_t* p = kvdProp.perfSummary;
  p[kPerfEchoErl] = state[kEchoStateErl];
  p[kPerfEchoErle] = state[kEchoStateErle];
  p[kPerfEchoMode] = aec ? 1 : 0;
  // The losses arrive in sixteenths of a dB, so 96 is stored as 6 and any fraction is cut off.
  p[kPerfEchoIngressLoss] = state[kEchoStateIngressLoss] / 16;
  p[kPerfEchoEgressLoss] = state[kEchoStateEgressLoss] / 16;
}

}  // namespace kvd

#include "libmerrow/audio/audio_formats.h"

#include <atomic>

#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/h323/config/hal_config.h"

namespace {

#define U(n, f) {1000 + 2 * ((f) - 1) + ((f) > 3 ? 1 : 0), 10, 80, f, "G711ULAWF" #n ", 10, 80, " #f}
#define A(n, f) {1001 + 2 * ((f) - 1) + ((f) > 3 ? 1 : 0), 10, 80, f, "G711ALAWF" #n ", 10, 80, " #f}
#define G9(n, f) {1012 + (f), 10, 10, f, "G729ABF" #n ",   10, 10, " #f}
#define G6(n, f) {1026 + (f), 10, 40, f, "G726A32F" #n ", 10, 40, " #f}
#define END {0, 0, 0, 0, "End of format table"}

constexpr AudioFormat kTable0[] = {
    U(20, 2), A(20, 2), U(30, 3), A(30, 3), G9(20, 2), G9(30, 3), G6(20, 2), G6(30, 3), END,
};
constexpr AudioFormat kTable1[] = {
    U(20, 2),  A(20, 2),  U(30, 3),  A(30, 3),  G9(20, 2), G9(30, 3), G9(40, 4),
    G9(50, 5), G9(60, 6), U(40, 4),  A(40, 4),  U(50, 5),  A(50, 5),  U(60, 6),
    A(60, 6),  G6(20, 2), G6(30, 3), G6(40, 4), G6(50, 5), G6(60, 6), END,
};
constexpr AudioFormat kTable2[] = {
    U(10, 1),  A(10, 1),  U(20, 2),  A(20, 2),  U(30, 3),  A(30, 3),  G9(10, 1), G9(20, 2),
    G9(30, 3), G9(40, 4), G9(50, 5), G9(60, 6), U(40, 4),  A(40, 4),  U(50, 5),  A(50, 5),
    U(60, 6),  A(60, 6),  G6(10, 1), G6(20, 2), G6(30, 3), G6(40, 4), G6(50, 5), G6(60, 6),
    END,
};

#undef U
#undef A
#undef G9
#undef G6
#undef END

static_assert(sizeof kTable0 / sizeof kTable0[0] == 9);
static_assert(sizeof kTable1 / sizeof kTable1[0] == 21);
static_assert(sizeof kTable2 / sizeof kTable2[0] == 25);

std::atomic<int> g_g726Type{kCodecG726_32};

// The codec of a row, from its id's range.
int CodecOfId(int id) {
  if (id >= 1013 && id <= 1018) return kCodecG729;
  if (id >= 1027 && id <= 1032) return kCodecG726_32;
  if (id >= 1000 && id <= 1005) return (id - 1000) % 2 == 0 ? kCodecG711U : kCodecG711A;
  if (id >= 1007 && id <= 1012) return (id - 1007) % 2 == 0 ? kCodecG711U : kCodecG711A;
  return kCodecUnknown;
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

const AudioFormat* mAAL_FormatTable() {
  switch (mHAL_cfg_getMultiFrame()) {
    case 1:
      return kTable1;
    case 2:
      return kTable2;
    default:
      return kTable0;
  }
}

int mAAL_FormatCount() {
  const AudioFormat* t = mAAL_FormatTable();
  int n = 0;
  while (t[n].id != 0) ++n;
  return n;
}

const AudioFormat* mAAL_FormatAt(int index) {
  if (index < 0 || index >= mAAL_FormatCount()) return nullptr;
  return &mAAL_FormatTable()[index];
}

int mAAL_GetFormatIndex(int id) {
  const AudioFormat* t = mAAL_FormatTable();
  for (int i = 0; t[i].id != 0; ++i) {
    if (t[i].id == id) return i;
  }
  return -1;
}

int mAAL_DetCodec(int index) {
  const AudioFormat* row = mAAL_FormatAt(index);
  if (row == nullptr) {
    mAAL_Log(3, "CAudioSession::detCodecs: Unknown Codec");
    return kCodecUnknown;
  }
  return CodecOfId(row->id);
}

int mAAL_ExtraDelayMs(int index) {
  const AudioFormat* row = mAAL_FormatAt(index);
  return row != nullptr && CodecOfId(row->id) == kCodecG729 ? 5 : 0;
}

int mAAL_G726PayloadType() { return g_g726Type; }
void mAAL_SetG726PayloadType(int type) { g_g726Type = type; }

int CodecToRtpPayloadType(int codec) {
  switch (codec) {
    case 0:
    case 4:
    case 8:
    case 18:
      return codec;
    case kCodecG726_32:
      return mAAL_G726PayloadType();
    default:
      return 0;
  }
}

bool isRtpHeaderGood(const uint8_t* packet, int length) {
  return length > kRtpHeaderBytes && (ExtractSeqnum(packet) != 0 || ExtractTimestamp(packet) != 0);
}

bool isRtpPayloadGood(int payloadType, int index) {
  const AudioFormat* row = mAAL_FormatAt(index);
  if (row == nullptr) {
    mAAL_Log(3, "isRtpPayloadGood: Can't Support this Codec FrameSize");
    return false;
  }
  const int codec = CodecOfId(row->id);
  return codec == kCodecG726_32 || payloadType == codec;
}

uint16_t ExtractSeqnum(const uint8_t* packet) {
  return static_cast<uint16_t>(packet[2] << 8 | packet[3]);
}
uint32_t ExtractTimestamp(const uint8_t* packet) { return Be32(packet + 4); }
uint32_t ExtractSSrc(const uint8_t* packet) { return Be32(packet + 8); }

void extractRTPheader(const uint8_t* packet, uint16_t* seq, uint32_t* ssrc, uint32_t* timestamp) {
  *seq = ExtractSeqnum(packet);
  *ssrc = ExtractSSrc(packet);
  *timestamp = ExtractTimestamp(packet);
}

void InsertSeqnumInRTPHeader(uint8_t* packet, uint16_t seq) {
  packet[2] = static_cast<uint8_t>(seq >> 8);
  packet[3] = static_cast<uint8_t>(seq);
}

void InsertSSrcInRTPHeader(uint8_t* packet, uint32_t ssrc) {
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
}

void EncryptPayloadTypeInRTPHeader(uint8_t* packet, int type) {
  packet[1] = static_cast<uint8_t>(type);
}

void DecryptPayloadTypeInRTPHeader(uint8_t* packet, int type) {
  packet[1] = static_cast<uint8_t>((packet[1] & 0x80) | (type & 0x7F));
}

void SetSentPayloadType(uint8_t* packet, int type, bool ciphered) {
  if (!ciphered && (packet[1] & 0x7F) == kRtpPayloadComfortNoise) return;
  DecryptPayloadTypeInRTPHeader(packet, type);
}

int RtpPayloadBounds(const uint8_t* packet, int length, int* offset) {
  if (length < kRtpHeaderBytes) return -1;
  int at = kRtpHeaderBytes + 4 * (packet[0] & 0x0F);
  if (packet[0] & 0x10) {
    if (at + 4 > length) return -1;
    at += 4 + 4 * (packet[at + 2] << 8 | packet[at + 3]);
  }
  if (at > length) return -1;
  int end = length;
  if (packet[0] & 0x20) {
    const int pad = packet[length - 1];
    if (pad == 0 || pad > end - at) return -1;
    end -= pad;
  }
  *offset = at;
  return end - at;
}

void UpdateSequenceCycle(uint16_t current, uint16_t previous, uint32_t& cycle) {
  if (previous < current && current - previous > 32768) {
    --cycle;
  } else if (previous >= current && previous - current > 32768) {
    ++cycle;
  }
}

// Audio formats of the media sessions: a codec with a fixed number of 10 ms
// frames per RTP packet, in three tables chosen by the multi-frame setting,
// their codec and RTP payload type, the checks applied to received RTP
// headers and payload types, the RTP header field routines, the packet
// slots' sizes and the extension of 16-bit sequence numbers by a wrap
// counter.
#pragma once

#include <cstdint>

struct AudioFormat {
  int32_t id;            // 1000 to 1032; 0 ends a table
  int32_t frameMs;       // 10 in every row
  int32_t frameBytes;    // coded bytes of one frame
  int32_t frames;        // frames per packet, 1 to 6
  const char* name;
};

// Codec numbers: the codecs' static RTP payload types.
enum : int {
  kCodecG711U = 0,
  kCodecG726_32 = 2,
  kCodecG711A = 8,
  kCodecG729 = 18,
  kCodecUnknown = -1,
};

// Bytes of the RTP fixed header.
inline constexpr int kRtpHeaderBytes = 12;

// The library-wide packet slots and their bytes.
inline constexpr int kPacketSlots = 8;
inline constexpr int kPacketSlotBytes = 4096;

// The table the multi-frame setting chooses (1: 20 formats, 2: 24, else 8),
// ending with the row of id 0.
const AudioFormat* mAAL_FormatTable();
// Rows of the current table before the end row.
int mAAL_FormatCount();
// The row at a format index of the current table, or nullptr.
const AudioFormat* mAAL_FormatAt(int index);
// The index of the first row with `id` in the current table, or -1.
int mAAL_GetFormatIndex(int id);
// The codec of the row at `index`; -1 (logged) outside the table.
int mAAL_DetCodec(int index);
// Added packetisation delay: the G.729 look-ahead (5 ms) for its rows.
int mAAL_ExtraDelayMs(int index);

// The dynamic payload type negotiated for G.726 at 32 kbit/s (2 at start).
int mAAL_G726PayloadType();
void mAAL_SetG726PayloadType(int type);

// 0, 4, 8 and 18 map to themselves, 2 to the G.726 payload type, others 0.
int CodecToRtpPayloadType(int codec);

// Longer than the fixed header, and sequence number or timestamp not zero.
bool isRtpHeaderGood(const uint8_t* packet, int length);
// The payload type fits the row at `index` (any type for G.726 rows); false
// (logged) at or beyond the table's row count.
bool isRtpPayloadGood(int payloadType, int index);

uint16_t ExtractSeqnum(const uint8_t* packet);
uint32_t ExtractTimestamp(const uint8_t* packet);
uint32_t ExtractSSrc(const uint8_t* packet);
void extractRTPheader(const uint8_t* packet, uint16_t* seq, uint32_t* ssrc, uint32_t* timestamp);
void InsertSeqnumInRTPHeader(uint8_t* packet, uint16_t seq);
void InsertSSrcInRTPHeader(uint8_t* packet, uint32_t ssrc);
// Byte 1 becomes the low 8 bits of `type` (the marker with them).
void EncryptPayloadTypeInRTPHeader(uint8_t* packet, int type);
// Byte 1 keeps its marker bit and takes the low 7 bits of `type`.
void DecryptPayloadTypeInRTPHeader(uint8_t* packet, int type);

// RFC 3551's static payload type of comfort noise (RFC 3389), under which
// the endpoint sends its silence descriptors.
constexpr int kRtpPayloadComfortNoise = 13;
// The payload type of a packet the endpoint built, as it is sent: `type` in
// the low 7 bits, but for a clear comfort-noise packet, which keeps its own;
// the marker bit (a talkspurt's first packet) stays.
void SetSentPayloadType(uint8_t* packet, int type, bool ciphered);

// The payload of a received RTP packet of `length` bytes: past the fixed
// header, the CSRC list and the header extension, short of the padding.
// Its length (0 or more) with its offset in *offset, or -1 when the CSRC
// list, the extension or the padding runs beyond the packet.
int RtpPayloadBounds(const uint8_t* packet, int length, int* offset);

// Moves the wrap counter by the step from `previous` to `current`: down for
// a packet from before the last wrap, up for a wrap, else unchanged.
void UpdateSequenceCycle(uint16_t current, uint16_t previous, uint32_t& cycle);
// counter × 65536 + sequence.
inline uint64_t ExtendedSequence(uint32_t cycle, uint16_t seq) {
  return (static_cast<uint64_t>(cycle) << 16) | seq;
}

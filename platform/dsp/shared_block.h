// The DSP's shared block as the host and the firmware both see it: its
// areas of 16-bit big-endian words, the control area with the command and
// status rings, the command and status codes, the echo canceller's block,
// the GSM-AMR serial, the voice halves and the hi-fi ring.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace plat::dsp {

// ---- the shared block ----------------------------------------------------------
inline constexpr size_t kSharedSize = 65536;
inline constexpr size_t kAreaSize = 8192;
inline constexpr unsigned kControlArea = 6;

// Its fields are 16-bit words in the DSP's byte order, big-endian, at
// even byte offsets; both sides reach them only through these two.
inline uint16_t ShmGet16(const void* base, size_t off) {
  const auto* p = reinterpret_cast<const uint16_t*>(static_cast<const char*>(base) + off);
  return __builtin_bswap16(__atomic_load_n(p, __ATOMIC_ACQUIRE));
}
inline void ShmPut16(void* base, size_t off, uint16_t v) {
  auto* p = reinterpret_cast<uint16_t*>(static_cast<char*>(base) + off);
  __atomic_store_n(p, __builtin_bswap16(v), __ATOMIC_RELEASE);
}

// Control area byte offsets.
inline constexpr size_t kCtlCmdRing = 0x000;
inline constexpr size_t kCtlCmdWrite = 0x100;
inline constexpr size_t kCtlCmdRead = 0x102;
inline constexpr size_t kCtlStatusRing = 0x104;
inline constexpr size_t kCtlStatusWrite = 0x204;
inline constexpr size_t kCtlStatusRead = 0x206;
inline constexpr size_t kCtlProcessId = 0x20C;
inline constexpr size_t kCtlWakeCount = 0x20E;
inline constexpr size_t kCtlEcanSched = 0x210;
inline constexpr size_t kCtlModeControl = 0x212;
inline constexpr size_t kCtlAudioIsrCount = 0x214;  // bit 0: the half the DSP uses
inline constexpr size_t kCtlAudioReg = 0x216;       // bit 1: microphone muted
inline constexpr size_t kCtlBufferIndex = 0x218;
inline constexpr size_t kCtlIngress = 0x21C;  // two halves, microphone
inline constexpr size_t kCtlEgress = 0x49C;   // two halves, speaker
inline constexpr size_t kCtlI2sIsrCount = 0x71C;
inline constexpr size_t kCtlWbEgressCount = 0x720;
inline constexpr size_t kCtlIngressLow = 0x724;
inline constexpr size_t kCtlIngressHigh = 0x7C4;
inline constexpr size_t kCtlEgressLow = 0x904;
inline constexpr size_t kCtlEgressHigh = 0x9A4;
inline constexpr uint16_t kAudioRegMicMuted = 0x0002;
inline constexpr size_t kCtlAmrSerial = 0xD14;
inline constexpr size_t kCtlBandSplitRev = 0xD3C;
inline constexpr size_t kCtlAmrVoice = 0xF08;
inline constexpr size_t kAmrSerialBytes = 492;
inline constexpr size_t kAmrSpeechSamples = 160;
inline constexpr size_t kBandSplitCoeffs = 20;
inline constexpr unsigned kRingEntries = 32;
inline constexpr size_t kRingEntrySize = 8;
inline constexpr uint16_t kRunningMark = 0xAB1E;

// The echo canceller's parameter block (byte offsets from area 0; it runs
// on into area 1) and its area (area 2): four levels in 1/16 dB, then the
// sent ("offline") and the adapting ("online") coefficient sets, 320 Q15
// words each. A transfer flag of 1 copies the adapting set into the sent
// one and is cleared by the DSP. The canceller runs while the mode
// control word is 1.
inline constexpr size_t kEchoModeControl = 0x1834;
inline constexpr size_t kEchoTransferFlag = 0x1836;
// 1 while the host's nonlinear-processor decision holds: the sent
// residual becomes comfort noise.
inline constexpr size_t kEchoCngEnable = 0x1838;
inline constexpr size_t kEchoNoCoefs = 0x1D9C;
inline constexpr size_t kEchoUStep = 0x1DA4;
inline constexpr size_t kEchoDtdHang = 0x1DA6;
inline constexpr size_t kEchoDtdThresh = 0x1DA8;
inline constexpr size_t kEchoNlpGain = 0x203C;
inline constexpr size_t kEchoNlpCtrl = 0x2040;
inline constexpr unsigned kEchoArea = 2;
inline constexpr size_t kEchoFarIn = 0;
inline constexpr size_t kEchoFarOut = 2;
inline constexpr size_t kEchoNearIn = 4;
inline constexpr size_t kEchoOnlineOut = 6;
inline constexpr size_t kEchoOfflineCoefs = 8;
inline constexpr size_t kEchoOnlineCoefs = 0x288;

// Command codes.
inline constexpr uint16_t kCmdRawDataWrite = 0x000C;
inline constexpr uint16_t kCmdConnect = 0x0016;
inline constexpr uint16_t kCmdVersion = 0x001C;
inline constexpr uint16_t kCmdRawProgWrite = 0x0025;
inline constexpr uint16_t kCmdDataWrite = 0x1000;
inline constexpr uint16_t kCmdProgWrite = 0x1002;
inline constexpr uint16_t kCmdAmrEncInit = 0x1003;
inline constexpr uint16_t kCmdAmrEncode = 0x1004;
inline constexpr uint16_t kCmdAmrDecInit = 0x1005;
inline constexpr uint16_t kCmdAmrDecode = 0x1006;
inline constexpr uint16_t kCmdEchoMode = 0x1008;
inline constexpr uint16_t kCmdHifiStart = 0x1009;
inline constexpr uint16_t kCmdHifiFilled = 0x100A;
inline constexpr uint16_t kCmdHifiStop = 0x100B;
inline constexpr uint16_t kCmdBandSplit = 0x100C;
inline constexpr uint16_t kCmdModeControl = 0x100D;
// Status codes.
inline constexpr uint16_t kStatusFrame = 0;
inline constexpr uint16_t kStatusAck = 3;
inline constexpr uint16_t kStatusHifi = 4;
inline constexpr uint16_t kStatusVersion = 6;

// modeControl: the echo canceller runs on the microphone's frames.
inline constexpr uint16_t kModeEcho = 0x0002;
// modeControl: band-split (wideband) audio through the external codec.
inline constexpr uint16_t kModeWideband = 0x0004;

// ---- GSM-AMR -----------------------------------------------------------------
// 0x1003 starts the encoder afresh (op1: DTX on when not 0), 0x1004 encodes
// the 160 samples at kCtlAmrVoice in the mode op1's low byte names (0 to 7,
// MR475 to MR122) into the serial at kCtlAmrSerial, 0x1005 starts the
// decoder afresh and 0x1006 decodes the serial into the 160 samples. Before
// its start command a coder works as after one with op1 0.
//
// The serial is 246 words: word 0 the frame type, words 1 to 244 the
// frame's bits one to a word (0 or 1; 0 past the frame's last bit), word
// 245 the mode. The encoder writes a send frame type (kAmrTx*), the decoder
// reads a receive frame type (kAmrRx*), as the codec's reference does. A
// speech frame has its mode's kAmrCoreBits, a SID frame kAmrSidBits: 35
// parameter bits, the SID type (0 first, 1 update) and the mode in three
// bits, least significant first; a no-data frame none. The bits come in the
// order of the AMR storage format's core bits (RFC 4867, section 5), each
// byte's most significant bit first. On decode a SID frame's type and mode
// bits follow words 0 and 245; bad speech and a bad SID are concealed, an
// onset decodes as no data. A mode above 7 encodes to a no-data frame with
// that mode word; a serial with a type, mode or bit word out of range
// decodes to silence.
inline constexpr size_t kAmrSerialWords = kAmrSerialBytes / 2;
inline constexpr size_t kAmrSerialModeWord = kAmrSerialWords - 1;
inline constexpr size_t kAmrMaxBits = kAmrSerialWords - 2;
inline constexpr unsigned kAmrModes = 8;
inline constexpr uint16_t kAmrTxSpeechGood = 0;
inline constexpr uint16_t kAmrTxSidFirst = 1;
inline constexpr uint16_t kAmrTxSidUpdate = 2;
inline constexpr uint16_t kAmrTxNoData = 3;
inline constexpr uint16_t kAmrRxSpeechGood = 0;
inline constexpr uint16_t kAmrRxSpeechDegraded = 1;
inline constexpr uint16_t kAmrRxOnset = 2;
inline constexpr uint16_t kAmrRxSpeechBad = 3;
inline constexpr uint16_t kAmrRxSidFirst = 4;
inline constexpr uint16_t kAmrRxSidUpdate = 5;
inline constexpr uint16_t kAmrRxSidBad = 6;
inline constexpr uint16_t kAmrRxNoData = 7;
inline constexpr std::array<uint16_t, kAmrModes> kAmrCoreBits = {95, 103, 118, 134, 148, 159, 204, 244};
inline constexpr size_t kAmrSidBits = 39;
inline constexpr size_t kAmrSidTypeBit = 35;  // then the three mode bits

// ---- audio in the shared block --------------------------------------------
// Samples are 16-bit words like every other field: big-endian, through
// ShmGet16/ShmPut16 (or the two copies below), never read in place.
//
// Each double buffer is two halves of 10 ms, 320 bytes (160 words) each.
// Bit 0 of audioIsrCount names the half the DSP is filling (ingress) and
// playing (egress); the host works on the other one. Narrowband voice
// (8 kHz, the internal codec) puts its 80 samples in the half's first 80
// words and leaves the other 80 zero; wideband voice (16 kHz, the I2S
// port) fills all 160 words, in time order.
inline constexpr size_t kHalfBytes = 320;
inline constexpr size_t kHalfWords = 160;
inline constexpr size_t kNbFrameSamples = 80;
inline constexpr size_t kNbFirstWord = 0;
inline constexpr size_t kWbFrameSamples = 160;
inline constexpr size_t kBandSamples = 80;  // each band of a split frame
inline constexpr size_t HalfOffset(size_t buffer, unsigned half) { return buffer + (half & 1U) * kHalfBytes; }
// Byte offset of narrowband sample i of a half.
inline constexpr size_t NbSampleOffset(size_t buffer, unsigned half, size_t i) {
  return HalfOffset(buffer, half) + 2 * (kNbFirstWord + i);
}

inline void ShmGetSamples(const void* base, size_t off, int16_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(ShmGet16(base, off + 2 * i));
}
inline void ShmPutSamples(void* base, size_t off, const int16_t* in, size_t n) {
  for (size_t i = 0; i < n; ++i) ShmPut16(base, off + 2 * i, static_cast<uint16_t>(in[i]));
}

// Hi-fi playback (area 5): word 0 is the DSP's read index, then a ring of
// 4,000 samples played at 22,050 Hz. Area 0's word at 0x1830 is 1 while
// the DSP plays.
inline constexpr unsigned kHifiArea = 5;
inline constexpr size_t kHifiReadIndex = 0;
inline constexpr size_t kHifiRing = 2;
inline constexpr unsigned kHifiRingSamples = 4000;
inline constexpr unsigned kHifiRate = 22050;
inline constexpr size_t kHifiRunning = 0x1830;  // area 0
// The DSP asks for data (status 4) while this many samples have room.
inline constexpr unsigned kHifiChunk = 441;

// The frame period, on the board clock.
inline constexpr int64_t kFrameNanos = 10000000;

}  // namespace plat::dsp

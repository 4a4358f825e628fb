// Test control of the emulated co-processor: what it received, and the
// next answer forced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::vr02 {

// Back to power-on: no streams, no application, an empty log, STC from 0
// at the current board time, the host clock record cleared, no forced
// answer. vc_hostg is left alone.
void Reset();
// Every command text received, in order.
std::vector<std::string> Commands();
// The next vc_gencmd returns error (VC_GENCMD_*) with its usual text, or,
// with ForceAnswer, the text given with VC_GENCMD_OK.
void ForceError(int error);
void ForceAnswer(const std::string& text);

// Frames taken by vc_sendframe.
struct Frame {
  int stream;
  uint16_t marker;
  uint16_t seq;
  uint32_t timestamp;
  uint32_t length;
};
std::vector<Frame> SentFrames();
// Encodes one frame for encoder stream: a buffer from the host's alloc
// callback, header and payload written, handed over with enqueue. False
// when the stream is no encoder stream, no callbacks are installed or no
// buffer was had.
bool EncodeFrame(int stream, const std::vector<uint8_t>& payload, uint16_t seq, uint32_t timestamp, bool marker);
// The STC's offset (ticks added to the one counted from board time).
void SetStcOffset(uint32_t ticks);

}  // namespace plat::vr02

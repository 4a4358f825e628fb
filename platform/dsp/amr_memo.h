// The DSP's record-and-playback service of voice memos: recording encodes
// the microphone's 20-ms frames with the AMR encoder into the halves of a
// block buffer and reports each full half; playback decodes storage-format
// frames into the voice output. Both run on the DSP's audio frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::dsp {

inline constexpr size_t kMemoHalfBytes = 4096;

// Where the service reports: a block of `length` bytes in `half` with the
// bytes counted so far (recording), the bytes played so far (playback,
// once a second),
// and the end of the run. Called on the DSP's frame thread.
struct MemoSink {
  void (*block)(void* context, unsigned half, uint32_t length, uint32_t counted);
  void (*progress)(void* context, uint32_t played);
  void (*end)(void* context, bool playback);
  void* context;
};

// Records AMR frames of `mode` (0 to 7) into `blocks` (two halves of 4096
// bytes) until `max_frames` frames or the stop. False when a run is on or
// the arguments are not usable.
bool MemoStartRecord(uint8_t* blocks, uint8_t mode, uint32_t max_frames, const MemoSink& sink);
// Plays `length` bytes of storage-format frames (no file magic); the
// caller keeps them until the end.
bool MemoStartPlayback(const uint8_t* frames, uint32_t length, const MemoSink& sink);
// Ends the run: a recording reports what it holds, then the end.
void MemoStop();
bool MemoRunning();

// One 10-ms frame of the voice path: the microphone's samples in, the voice
// output's replaced while a playback runs.
void MemoFrame(const int16_t* mic, int16_t* out, size_t n);

}  // namespace plat::dsp

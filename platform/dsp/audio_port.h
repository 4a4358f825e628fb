// The handset's audio ports as the DSP's converters see them: the
// microphone (fed from samples, for instance a WAV file), the earpiece
// (recorded while asked) and the loudspeaker's hi-fi output; and WAV
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::dsp {

inline constexpr unsigned kVoiceRate = 8000;

// ---- microphone: 8 kHz samples, taken 80 a frame; silence once used up.
void MicPlay(std::vector<int16_t> samples);
void MicStop();
size_t MicPending();
// The next n samples (zeros past the end).
void MicTake(int16_t* out, size_t n);

// ---- earpiece (8 kHz): each frame's samples are kept while recording.
void EarpieceRecordStart();
// Ends the recording and returns what was played meanwhile.
std::vector<int16_t> EarpieceRecordStop();
bool EarpieceRecording();
void EarpiecePut(const int16_t* in, size_t n);

// ---- the acoustic path from earpiece to microphone: each frame the DSP
// takes adds the earpiece's earlier output through a delay (samples after
// the frame just played), a gain and an FIR.
struct AcousticPath {
  bool on = false;
  int delay = 0;
  double gainDb = 0;
  std::vector<double> fir;  // at least one tap when on
};
// false (nothing changed) for a delay above 4000 samples or an FIR that is
// empty or longer than 512 taps.
bool AcousticPathSet(const AcousticPath& path);
AcousticPath AcousticPathGet();
void AcousticEchoAdd(int16_t* mic, size_t n);

// ---- loudspeaker and headset at 22,050 Hz: kept until taken.
std::vector<int16_t> TakeHifiOutput();
std::vector<int16_t> TakeHeadsetOutput();
// The ringer: the hi-fi player's and the polyphonic player's output.
void HifiPut(const int16_t* in, size_t n);

// ---- where the outputs go. EarpiecePut takes the DSP's voice output and
// HifiPut the ringer's; each goes to the output the codec's routing
// names (resampled to that output's rate), the ringer scaled by its path's
// analog gain. Until routes are set the voice goes to the earpiece and the
// ringer, unscaled, to the loudspeaker.
enum class OutputPort { kEarpiece, kLoudspeaker, kHeadset, kOff };
struct OutputRoutes {
  OutputPort voice = OutputPort::kEarpiece;
  OutputPort ringer = OutputPort::kLoudspeaker;
  double ringerGainDb = 0;
};
// The routing the codec has now, set each time it changes.
void SetOutputRoutes(const OutputRoutes& routes);
OutputRoutes CurrentOutputRoutes();
const char* OutputPortName(OutputPort o);

// ---- WAV files: 16-bit PCM, mono or stereo, any rate.
struct Wav {
  unsigned rate = 0;
  unsigned channels = 0;
  std::vector<int16_t> samples;  // interleaved
};
// false with a reason for anything but a well-formed 16-bit PCM file.
bool ParseWav(std::string_view bytes, Wav* out, std::string* err);
std::string MakeWav(const std::vector<int16_t>& mono, unsigned rate);
// Mixed to mono and resampled (linear) to rate.
std::vector<int16_t> ToMono(const Wav& wav, unsigned rate);

}  // namespace plat::dsp

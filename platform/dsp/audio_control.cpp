// The "audio" control command of the board: the ports driven from files,
// and their state with the DSP's frame count.
#include "platform/dsp/audio_control.h"

#include <string>
#include <vector>

#include "platform/board/control.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/fs/root_fs.h"

namespace plat::dsp {

namespace {

// A WAV file larger than this is refused (about 10 minutes at 44.1 kHz
// stereo).
constexpr size_t kWavLimit = 64U << 20;

// The samples written to `path` as a WAV file, answered with their count.
board::ControlReply WavReply(const std::string& path, const std::vector<int16_t>& samples, unsigned rate) {
  if (fs::ReplaceFile(path, MakeWav(samples, rate), 0644) != 0) return board::ControlError("cannot write " + path);
  board::ControlReply r;
  r.lines.push_back("samples " + std::to_string(samples.size()));
  return r;
}

board::ControlReply AudioCommand(const std::vector<std::string>& a) {
  const std::string sub = a.size() > 1 ? a[1] : "";
  if (sub == "mic" && a.size() == 3 && a[2] == "stop") {
    MicStop();
    return {};
  }
  if (sub == "mic" && a.size() == 3) {
    std::string bytes, err;
    if (fs::ReadFile(a[2], &bytes, kWavLimit + 1) < 0) return board::ControlError("cannot read " + a[2]);
    if (bytes.size() > kWavLimit) return board::ControlError("file too large");
    Wav wav;
    if (!ParseWav(bytes, &wav, &err)) return board::ControlError(err);
    MicPlay(ToMono(wav, kVoiceRate));
    return {};
  }
  if (sub == "record" && a.size() == 3 && a[2] == "start") {
    EarpieceRecordStart();
    return {};
  }
  if (sub == "record" && a.size() == 4 && a[2] == "stop") {
    if (!EarpieceRecording()) return board::ControlError("not recording");
    std::vector<int16_t> got = EarpieceRecordStop();
    return WavReply(a[3], got, kVoiceRate);
  }
  if (sub == "hifi" && a.size() == 3) {
    std::vector<int16_t> got = TakeHifiOutput();
    return WavReply(a[2], got, kHifiRate);
  }
  if (sub == "headset" && a.size() == 3) {
    std::vector<int16_t> got = TakeHeadsetOutput();
    return WavReply(a[2], got, kHifiRate);
  }
  if (sub == "echo" && a.size() == 3 && a[2] == "off") {
    AcousticPathSet(AcousticPath{});
    return {};
  }
  if (sub == "echo" && a.size() >= 4) {
    AcousticPath path;
    path.on = true;
    try {
      path.delay = std::stoi(a[2]);
      path.gainDb = std::stod(a[3]);
      for (size_t i = 4; i < a.size(); ++i) path.fir.push_back(std::stod(a[i]));
    } catch (const std::exception&) {
      return board::ControlError("echo: numbers expected");
    }
    if (path.fir.empty()) path.fir.push_back(1.0);
    if (!AcousticPathSet(path)) return board::ControlError("echo: delay 0 to 4000 samples, at most 512 taps");
    return {};
  }
  if (sub == "status" && a.size() == 2) {
    board::ControlReply r;
    r.lines.push_back("mic " + std::to_string(MicPending()));
    r.lines.push_back(std::string("recording ") + (EarpieceRecording() ? "yes" : "no"));
    r.lines.push_back("frames " + std::to_string(SimFrames()));
    const OutputRoutes routes = CurrentOutputRoutes();
    r.lines.push_back(std::string("voice ") + OutputPortName(routes.voice));
    r.lines.push_back(std::string("ringer ") + OutputPortName(routes.ringer));
    return r;
  }
  return board::ControlError(
      "usage: audio mic FILE|stop, audio record start|stop FILE, audio hifi FILE, audio headset FILE, audio echo off|DELAY GAIN_DB [TAP ...], audio status");
}

}  // namespace

void RegisterAudioCommands() {
  board::RegisterControlCommand("audio", "audio mic FILE|stop, record start|stop FILE, hifi FILE, echo off|DELAY GAIN_DB [TAP ...], status",
                                AudioCommand);
}

}  // namespace plat::dsp

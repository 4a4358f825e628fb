// The board's audio path driver, /dev/halaudio: the analog and digital
// gains of five paths, the audio and voice path ids, the power level and the
// superuser mark. Commands of size 4 take their value as the argument; the
// gain commands a 12-byte record of three big-endian words {path, analog
// gain, digital gain}.
//
// The driver's own choices:
// - The board starts on the handset path (audio and voice ids: handset),
//   powered off, not superuser, with the gains the handset's start-up
//   writes: microphones 30 dB, earpiece -21 dB, headset -15 dB, side tone
//   off; digital gains 0.
// - An analog gain of -1001 switches a path off.
// - The handset ids route the DSP's voice output through path 2 and its
//   microphone input through path 0; the headset ids through paths 3 and 1.
//   Path 2 is the earpiece while its analog gain is below 0 dB and the
//   loudspeaker from 0 dB up (the handset and loudspeaker share path 2).
// - The output the audio id selects also carries the ringer; the voice id
//   selects the microphone.
// - Side tone (path 4) is recorded only.
// - A path other than 0 to 4, a power level other than 0 or 2, or a value
//   other than 1 for an id is refused with EINVAL; other requests ENOTTY.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/device.h"

namespace plat::devices {

inline constexpr unsigned long kHalAudioGetGain = 0xC00C4172;
inline constexpr unsigned long kHalAudioSetGain = 0xC00C4173;
inline constexpr unsigned long kHalAudioHandsetAudioId = 0xC0044176;
inline constexpr unsigned long kHalAudioHeadsetAudioId = 0xC0044177;
inline constexpr unsigned long kHalAudioSetPower = 0xC0044180;
inline constexpr unsigned long kHalAudioHandsetVoiceId = 0xC0044186;
inline constexpr unsigned long kHalAudioHeadsetVoiceId = 0xC0044187;
inline constexpr unsigned long kHalAudioSuperuser = 0xC0044189;

inline constexpr int kHalAudioPaths = 5;
enum HalAudioPath : int {
  kHalPathMic = 0,
  kHalPathHeadsetMic = 1,
  kHalPathOutput = 2,
  kHalPathHeadsetOutput = 3,
  kHalPathSideTone = 4,
};
inline constexpr int32_t kHalAudioPathOff = -1001;
inline constexpr int32_t kHalAudioPowerOff = 0;
inline constexpr int32_t kHalAudioPowerOn = 2;

// Where the DSP's voice output and microphone input go.
enum class HalOutput { kEarpiece, kLoudspeaker, kHeadset, kOff };
enum class HalInput { kMicrophone, kHeadsetMic, kOff };

struct HalAudioGain {
  int32_t analog = 0;
  int32_t digital = 0;
};

struct HalAudioStatus {
  bool handsetAudio = true;  // audio id: handset (else headset)
  bool handsetVoice = true;  // voice id: handset (else headset)
  int32_t power = kHalAudioPowerOff;
  bool superuser = false;
  HalAudioGain gains[kHalAudioPaths] = {{30, 0}, {30, 0}, {-21, 0}, {-15, 0}, {kHalAudioPathOff, 0}};
  HalOutput voiceOutput = HalOutput::kEarpiece;
  HalOutput ringerOutput = HalOutput::kEarpiece;
  HalInput input = HalInput::kMicrophone;
};

// One request as the device took it.
struct HalAudioRequest {
  unsigned long request;
  int32_t path;     // gain requests; else -1
  int32_t value;    // analog gain, or the size-4 argument
  int32_t digital;  // gain requests
  long result;
};

class HalAudioDevice : public plat::board::Device {
 public:
  static constexpr const char* kNode = "/dev/halaudio";
  HalAudioDevice() : plat::board::Device(kNode) {}
  ~HalAudioDevice() override;
  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) override;

  HalAudioStatus Status() const;
  std::vector<HalAudioRequest> Requests() const;
  void ClearRequests();

 private:
  long Take(unsigned long request, uintptr_t arg, HalAudioRequest* seen);
  friend void SetHalAudioRouteListener(void (*listener)(const HalAudioStatus&));
  void Announce();

  mutable std::mutex mu_;
  HalAudioStatus st_;
  std::vector<HalAudioRequest> requests_;
};

// A new device, the one the accessors below read.
std::shared_ptr<HalAudioDevice> NewHalAudioDevice();
// The status of the registered device (a fresh one's when none is).
HalAudioStatus HalAudioGetStatus();
// Called with the registered device's status whenever its ids or gains
// change, when a device is made or goes (a fresh one's status then), and
// once with the current status as it is set. Called under the driver's
// locks, in the order of the changes: it must not call back into the driver.
void SetHalAudioRouteListener(void (*listener)(const HalAudioStatus&));
// The requests since the last clear (the last 512 of them).
std::vector<HalAudioRequest> HalAudioRequests();
void HalAudioClearRequests();
const char* HalOutputName(HalOutput o);
const char* HalInputName(HalInput i);
// "halaudio status": ids, power, gains and the routes.
void RegisterHalAudioCommands();

}  // namespace plat::devices

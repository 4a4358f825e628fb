/*
 * Keeps the state of an audio path driver (gains for each path, handset or headset ids, power and
 * a superuser flag) and works out from it where sound goes. Ioctl has Take apply a request, tells
 * the one registered listener about a successful change and records the request. The newest device
 * made is the current one. The free functions and the control command reach it through a weak
 * reference, so they report a default status once it is gone.
 */
#include "platform/devices/halaudio_device.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/board/control.h"

namespace plat::devices {

using plat::board::CopyFromUser;
using plat::board::CopyToUser;

namespace {

// Limit of the request record; the 513th request pushes out the oldest.
constexpr size_t kMaxRequests = 512;

struct GainRecord {
  uint32_t path, analog, digital;  // big-endian
};
static_assert(sizeof(GainRecord) == 12);

// The cast keeps the sign: the bytes FF FF FF FB become -5.
int32_t Word(uint32_t be) { return static_cast<int32_t>(ntohl(be)); }
uint32_t Be(int32_t v) { return htonl(static_cast<uint32_t>(v)); }

HalOutput OutputOf(const HalAudioStatus& s, bool handset) {
  if (handset) {
    const int32_t g = s.gains[kHalPathOutput].analog;
    // Tested before the sign, so the off value means off whether it is negative or not.
    if (g == kHalAudioPathOff) return HalOutput::kOff;
    // The handset's two outputs share one path and the sign of its analog gain tells them apart:
    // -5 is the earpiece, 5 the loudspeaker, provided neither is the off value.
    return g < 0 ? HalOutput::kEarpiece : HalOutput::kLoudspeaker;
  }
  return s.gains[kHalPathHeadsetOutput].analog == kHalAudioPathOff ? HalOutput::kOff : HalOutput::kHeadset;
}

// Derives the three route fields from gains and ids, so it must run after each change of either.
// The voice id picks both the voice output and the input; the audio id picks only the ringer
// output.
void Route(HalAudioStatus& s) {
  s.voiceOutput = OutputOf(s, s.handsetVoice);
  s.ringerOutput = OutputOf(s, s.handsetAudio);
  const int mic = s.handsetVoice ? kHalPathMic : kHalPathHeadsetMic;
  if (s.gains[mic].analog == kHalAudioPathOff) {
    s.input = HalInput::kOff;
  } else {
    s.input = s.handsetVoice ? HalInput::kMicrophone : HalInput::kHeadsetMic;
  }
}

// Lock order: a device's mu_, then g_mu, then the listener's own.
std::mutex g_mu;
std::weak_ptr<HalAudioDevice> g_device;
// A plain pointer for identity checks: in the destructor the weak reference has already expired
// and could not tell whether this device was the current one.
const HalAudioDevice* g_current = nullptr;  // g_device's, until it goes
void (*g_listener)(const HalAudioStatus&) = nullptr;

}  // namespace

// Runs with mu_ held by Ioctl. It fills `seen` before it checks the values, so a refused request
// is recorded with what the caller passed.
long HalAudioDevice::Take(unsigned long request, uintptr_t arg, HalAudioRequest* seen) {
  switch (request) {
    case kHalAudioGetGain:
    case kHalAudioSetGain: {
      GainRecord rec;
      if (int e = CopyFromUser(&rec, arg, sizeof rec)) return e;
      const int32_t path = Word(rec.path);
      seen->path = path;
      seen->value = Word(rec.analog);
      seen->digital = Word(rec.digital);
      // Must come before the gains are indexed, since the path number comes from the caller.
      if (path < 0 || path >= kHalAudioPaths) return -EINVAL;
      if (request == kHalAudioSetGain) {
        st_.gains[path] = {Word(rec.analog), Word(rec.digital)};
        Route(st_);
        return 0;
      }
      // Only the two gains are replaced; the path goes back as it came.
      rec.analog = Be(st_.gains[path].analog);
      rec.digital = Be(st_.gains[path].digital);
      seen->value = st_.gains[path].analog;
      seen->digital = st_.gains[path].digital;
      return CopyToUser(arg, &rec, sizeof rec);
    }
    case kHalAudioHandsetAudioId:
    case kHalAudioHeadsetAudioId:
    case kHalAudioHandsetVoiceId:
    case kHalAudioHeadsetVoiceId:
    case kHalAudioSuperuser:
      seen->value = static_cast<int32_t>(arg);
      // The request number itself carries the choice, and the argument has to be 1. Handset and
      // headset requests set the same flag to opposite values, so the last one wins.
      if (arg != 1) return -EINVAL;
      if (request == kHalAudioSuperuser) {
        st_.superuser = true;
      } else if (request == kHalAudioHandsetAudioId || request == kHalAudioHeadsetAudioId) {
        st_.handsetAudio = request == kHalAudioHandsetAudioId;
      } else {
        st_.handsetVoice = request == kHalAudioHandsetVoiceId;
      }
      Route(st_);
      return 0;
    case kHalAudioSetPower:
      seen->value = static_cast<int32_t>(arg);
      if (arg != kHalAudioPowerOff && arg != kHalAudioPowerOn) return -EINVAL;
      st_.power = static_cast<int32_t>(arg);
      return 0;
    default:
      return -ENOTTY;
  }
}

HalAudioDevice::~HalAudioDevice() {
  std::lock_guard<std::mutex> g(g_mu);
  // A device that a newer one has replaced must not reset the listener when it goes.
  if (g_current != this) return;
  g_current = nullptr;
  // The listener runs under g_mu here and elsewhere, so it must not call HalAudioGetStatus or
  // anything else that locks g_mu.
  if (g_listener != nullptr) g_listener(HalAudioStatus{});
}

// mu_ held.
void HalAudioDevice::Announce() {
  std::lock_guard<std::mutex> g(g_mu);
  if (g_current == this && g_listener != nullptr) g_listener(st_);
}

long HalAudioDevice::Ioctl(plat::board::OpenFile&, unsigned long request, uintptr_t arg) {
  std::lock_guard<std::mutex> lk(mu_);
  HalAudioRequest seen{request, -1, 0, 0, 0};
  seen.result = Take(request, arg, &seen);
  // Reading a gain changes nothing, and a failed request leaves the status as it was, so neither
  // is announced.
  if (seen.result == 0 && request != kHalAudioGetGain) Announce();
  if (requests_.size() == kMaxRequests) requests_.erase(requests_.begin());
  requests_.push_back(seen);
  return seen.result;
}

HalAudioStatus HalAudioDevice::Status() const {
  std::lock_guard<std::mutex> lk(mu_);
  return st_;
}

std::vector<HalAudioRequest> HalAudioDevice::Requests() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

void HalAudioDevice::ClearRequests() {
  std::lock_guard<std::mutex> lk(mu_);
  requests_.clear();
}

std::shared_ptr<HalAudioDevice> NewHalAudioDevice() {
  auto d = std::make_shared<HalAudioDevice>();
  std::lock_guard<std::mutex> lk(g_mu);
  g_device = d;
  g_current = d.get();
  // A new device starts from the default status, so the listener drops the routes of the one
  // before.
  if (g_listener != nullptr) g_listener(HalAudioStatus{});
  return d;
}

void SetHalAudioRouteListener(void (*listener)(const HalAudioStatus&)) {
  // Declared outside the locked block: if this became the last reference, its release under g_mu
  // would run the destructor, which locks g_mu again.
  std::shared_ptr<HalAudioDevice> d;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_listener = listener;
    d = g_device.lock();
    if (!d && listener != nullptr) listener(HalAudioStatus{});
  }
  // g_mu is released by now because Announce takes it after mu_, as the lock order demands. If
  // another device became current meanwhile, Announce stays silent, and the listener has already
  // heard of the new one.
  if (d) {
    std::lock_guard<std::mutex> lk(d->mu_);
    d->Announce();
  }
}

HalAudioStatus HalAudioGetStatus() {
  std::shared_ptr<HalAudioDevice> d;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    d = g_device.lock();
  }
  return d ? d->Status() : HalAudioStatus{};
}

std::vector<HalAudioRequest> HalAudioRequests() {
  std::shared_ptr<HalAudioDevice> d;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    d = g_device.lock();
  }
  return d ? d->Requests() : std::vector<HalAudioRequest>{};
}

void HalAudioClearRequests() {
  std::shared_ptr<HalAudioDevice> d;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    d = g_device.lock();
  }
  if (d) d->ClearRequests();
}

const char* HalOutputName(HalOutput o) {
  switch (o) {
    case HalOutput::kEarpiece: return "earpiece";
    case HalOutput::kLoudspeaker: return "loudspeaker";
    case HalOutput::kHeadset: return "headset";
    case HalOutput::kOff: return "off";
  }
  // Reached only by a value outside the enumeration.
  return "off";
}

const char* HalInputName(HalInput i) {
  switch (i) {
    case HalInput::kMicrophone: return "microphone";
    case HalInput::kHeadsetMic: return "headset";
    case HalInput::kOff: return "off";
  }
  return "off";
}

void RegisterHalAudioCommands() {
  plat::board::RegisterControlCommand(
      "halaudio", "halaudio status: the audio path driver's ids, power, gains and routes",
      [](const std::vector<std::string>& args) {
        if (args.size() != 2 || args[1] != "status") return plat::board::ControlError("usage: halaudio status");
        // One copy serves all the lines of the reply, so gains and routes belong to the same
        // moment.
        const HalAudioStatus s = HalAudioGetStatus();
        plat::board::ControlReply r;
        r.lines.push_back(std::string("audio ") + (s.handsetAudio ? "handset" : "headset") + " voice " +
                          (s.handsetVoice ? "handset" : "headset") + " power " + std::to_string(s.power) +
                          " superuser " + (s.superuser ? "1" : "0"));
        for (int p = 0; p < kHalAudioPaths; ++p) {
          r.lines.push_back("path " + std::to_string(p) + " analog " + std::to_string(s.gains[p].analog) +
                            " digital " + std::to_string(s.gains[p].digital));
        }
        r.lines.push_back(std::string("voice ") + HalOutputName(s.voiceOutput) + " ringer " +
                          HalOutputName(s.ringerOutput) + " input " + HalInputName(s.input));
        return r;
      });
}

}  // namespace plat::devices

// HAU's state and the helpers its handlers share: the settings it keeps,
// the routes and the path decision, the indications and the waiting list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "handset_app/hw/hau/hau.h"

namespace hau_detail {

constexpr uint8_t kTraceId = PID_HAU;
constexpr uint8_t kReasonOpen = 0, kReasonClose = 1, kReasonOrgan = 2, kReasonDefault = 3;
constexpr uint8_t kNoMode = 0xFF;
constexpr uint8_t kMicroKeep = 2;

// One entry of the waiting list: a kernel block queued by its kind word.
struct Waiting {
  uint8_t kind;
  uint8_t call_volume_index;
  uint8_t mic_state;
  uint8_t path_mode;
  uint8_t playback_flags[2];
};

// The organ and the user kind in force are read by other tasks
// (hau_CurrentOrgan, hau3_3SetVolume).
struct Hau {
  std::atomic<uint8_t> organ{kHauOrganHandset};
  uint8_t last_requested = kHauOrganHandset;
  uint8_t default_organ = kHauOrganHandset;
  std::atomic<uint8_t> user{kHauUserNone};
  uint8_t reason = kReasonDefault;
  uint8_t open_count = 0;
  bool call_open = false;
  bool melody_open = false;
  bool playback_open = false;
  uint8_t call_volume_index = 4;
  uint8_t melody_volume_index = 4;
  uint8_t playback_volume = 4;
  uint8_t mic_state = 0;
  uint8_t mute_flag = 0;
  bool volume_only = false;
  uint8_t playback_flags[2] = {0, 0};
  uint8_t path_mode = kNoMode;
  bool settle = false;
  uint8_t switching_steps = 0;
  uint8_t unpowering = 0;
  HauCompletion melody_done = nullptr;
  const void* melody_data = nullptr;
  HauCompletion playback_done = nullptr;
  const void* playback_data = nullptr;
  RtkListQueue waiting{};
};
extern Hau g;

void NoDevice();
// The melody user's completion: an open plays the request's tone slots
// on the device, the close stops them.
void MelodyCompleted(int code, const void* data);
// The voice-playback user's completion: the playback layer keeps its own
// state, so nothing is left to do here.
void PlaybackCompleted(int, const void*);
HauDevicePort DefaultPort();
extern std::mutex g_port_mu;
extern HauDevicePort g_port;
extern void (*g_melody_hook)();
void (*MelodyHook())();
HauDevicePort Port();
void Defence(uint32_t code);

uint8_t* Block(uint16_t id, size_t need);
uint8_t ClampVolume(int v);
uint8_t StoredCallVolume();
uint8_t StoredHandsFreeVolume();
void SaveByte(uint16_t id, size_t at, uint8_t mask, uint8_t value);
void SaveHandsFreeVolume(uint8_t v);
bool RouteOf(uint8_t organ, uint8_t* route);
uint8_t UserStep();
void ApplyRoute(uint8_t route, uint8_t step);
void ApplyOrgan(uint8_t organ);
uint8_t PathCode(uint8_t first, uint8_t second);
uint8_t UserPathCode();
void DecideAndApply(uint8_t mode);
void SendUserInd(RtkMessageId id, uint8_t kind);
void SendOrganInd();
void Start(RtkMessageId timer, uint32_t ticks);
uint8_t Byte0(const RtkReceived* r);
bool Holds(const RtkReceived* r, size_t size);
void Enqueue(const Waiting& w);
bool Dequeue(Waiting* out);
void EmptyWaiting();
Waiting InForce();
void TakeInForce(const Waiting& w);

}  // namespace hau_detail

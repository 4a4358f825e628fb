// The tone engine's table: tones and ring cadences, as the driver, the device
// commands, the streams and the framework's events reach them. Until the
// tone engine is loaded the module's defaults do nothing and answer 0.
#pragma once

namespace kvd {

struct KVD_TONE_OPS {
  int (*cadenceInit)();
  void (*cadenceShutdown)();
  int (*addRing)(int ring, int profile, const void* rec);
  int (*addTone)(int tone, const void* rec);
  void (*toneInit)();
  int (*genTone)(int stream, int signal, int dir, int duration, int level1, int level2, int slot, int flag);
  int (*stopTone)(int stream, int slot, int dir);
  int (*setLaudRing)(int stream, int signal, int duration, int slot, int power, int block);
  int (*toneVol)(int stream, int level, int slot);
  int (*ringCadenceActive)(int stream, int slot);  // slot 3: any slot
  void (*ringEvent)(int stream, int slot, int index, int state, int cadenceEvent);
  int (*streamEgrToneActive)(int stream);  // 1 while an egress tone slot is active
};

extern "C" {
extern KVD_TONE_OPS kvdToneOps;
}

}  // namespace kvd

// The echo path's table: the per-frame block processing the audio hardware
// layer calls, its start and stop, and the canceller controls of the device
// commands and the statistics. Until the echo path is loaded the module's
// defaults pass frames through and do nothing.
#pragma once

#include <cstdint>

namespace kvd {

// The echo path's numbered operations (echoCmd): the line canceller's; the
// acoustic canceller's are kEchoAecOps more.
enum EchoOp : int {
  kEchoSetRegs = 0,
  kEchoSetReg = 1,
  kEchoGetRegs = 2,
  kEchoGetReg = 3,
  kEchoGetState = 4,
  kEchoGetCoeffs = 5,
};
constexpr int kEchoAecOps = 8;
// A canceller's state block and the words of it that the statistics use
// (ERL and ERLE estimates, ingress and egress losses in 1/16 dB).
constexpr int kEchoStateBytes = 120;
constexpr int kEchoStateErl = 13;
constexpr int kEchoStateErle = 15;
constexpr int kEchoStateIngressLoss = 56;
constexpr int kEchoStateEgressLoss = 57;

struct KVD_ECHO_OPS {
  void (*dspEchoInit)();
  void (*dspEchoCleanup)();
  // Once per frame, `count` (80) low-band samples in native order and,
  // in wideband, the high band's 2 x `count`; narrowband passes no high
  // band.
  void (*echoBlockIngress)(int16_t* low, int16_t* high, int count);
  void (*echoBlockEgress)(const int16_t* ingressLow, const int16_t* ingressHigh, int16_t* egressLow,
                          int16_t* egressHigh, int count);
  // An index or a length, a buffer of 16-bit words.
  int (*echoCmd)(int op, int lengthOrIndex, void* buffer);
  int (*echoModeSwitch)(int aec);
  int (*echoAecIsEnabled)();
  void (*echoProcessEnable)(int on);
  void (*echoNlpEnable)(int on);
  void (*echoNoiseSupEnable)(int on);
};

extern "C" {
extern KVD_ECHO_OPS kvdEchoOps;
}

}  // namespace kvd

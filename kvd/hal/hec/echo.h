// The echo path: the two canceller configurations (line and acoustic),
// the DSP's parameter block and coefficient area, per-frame gains, the
// calibration signals and the register, state and coefficient access.
#pragma once

#include <atomic>
#include <cstdint>

#include "kvd/hal/hec/hec.h"
#include "kvd/kvdprop/kvd_echo_ops.h"

namespace kvd::hec {

constexpr int kCoeffs = 320;
constexpr int kCoeffBytes = 2 * kCoeffs;
constexpr int kRegBytes = 2 * kRegs;
constexpr int kModeHec = 0, kModeAec = 1;

// The echoIoctl operations beyond those of the device commands.
constexpr int kEchoResetCoeffs = 6;
constexpr int kEchoClearState = 7;

struct Calib {
  uint32_t count;
  int32_t erl, erle, erleOnline;  // averages, 1/16 dB
  int32_t delay;                  // samples, -1 while armed
  uint16_t noise;
  int16_t phase, amp, step;
};

extern Object ghec, gaec;
extern std::atomic<int> gEchoMode;
extern Calib gEchoHecCalibrate, gEchoAecCalibrate;

void dspEchoInit();
void dspEchoCleanup();
void echoBlockIngress(int16_t* low, int16_t* high, int n);
void echoBlockEgress(const int16_t* ingressLow, const int16_t* ingressHigh, int16_t* egressLow, int16_t* egressHigh,
                     int n);
int echoModeSwitch(int mode);
int echoAecIsEnabled();
void echoProcessEnable(int on);
void echoNlpEnable(int on);
void echoNoiseSupEnable(int on);
void echoNoiseSupCngEnable(int on);
int echoIoctl(int command, int lengthOrIndex, void* buffer);
int echoGetCoeffBufSize();
void echoCalibInit(Calib* c);
void echoCalcPeakReflector(Object* o);
int16_t hsfSin(uint16_t phase);
extern const int16_t toneSweep12[76];

// The echo path's entries of the module's table.
KVD_ECHO_OPS echoPathOps();

}  // namespace kvd::hec

// The host side of the echo canceller: talk-state detection, ERL and ERLE
// tracking, the coefficient-transfer and nonlinear-processor decisions,
// switched losses and the egress gain control, run once a frame on the
// levels the DSP reports; with the level and gain conversions.
#pragma once

#include <cstdint>

namespace kvd::hec {

constexpr int kRegs = 176;
constexpr int kStateWords = 60;  // the 120-byte state block
constexpr int kPeakMax = 8;

// State block words.
enum StateWord : int {
  kStTalk = 0,  // bits 1-2 talk state, bit 3 loss hysteresis
  kStEgressLevel = 1,
  kStRef = 2,
  kStMic = 3,
  kStAdapt = 4,
  kStRefMin = 6,
  kStResMin = 7,
  kStErl = 13,
  kStErle = 15,
  kStAgcGain = 16,
  kStNlpHistory = 18,  // bit 0: the nonlinear processor acts
  kStPeakTap = 21,
  kStPeakValue = 22,
  kStNearSpeech = 53,
  kStErlPlusErle = 54,
  kStSent = 55,
  kStIngressLoss = 56,
  kStEgressLoss = 57,
  kStAgcLevel = 58,
};

// Register 0's control bits.
enum : uint16_t {
  kR0NlpOff = 1U << 0,
  kR0NoTransfer = 1U << 1,
  kR0Bypass = 1U << 2,
  kR0Loopback = 1U << 5,
  kR0NoEgressLoss = 1U << 6,
  kR0IngressMute = 1U << 8,
  kR0Noise = 1U << 9,
  kR0Delay = 1U << 10,
  kR0Sweep = 1U << 11,
  kR0Tone = 1U << 12,
  kR0AgcOff = 1U << 15,
};

// Talk states.
constexpr int kTalkIdle = 0, kTalkFar = 2, kTalkNear = 4, kTalkDouble = 6;
// The level format's bias: L stands for (L - kLevelBias) / 16 dB.
constexpr int kLevelBias = 1075;

// One level estimator of the gain control (Q8 dB).
struct LevelEst {
  int32_t smooth = 0;
  uint32_t ring[7] = {};
  int ringAt = 0;
  int blocks = 0;
  int16_t shortTerm = -12800, longTerm = -12800;
  int16_t min[2] = {-12800, -12800};
  int16_t max = -11520;
  int16_t cnt[3] = {};
  int16_t hist[15] = {};
  int histN = 0;
  int16_t spread = 0;
  int32_t trackSum = 0;
  int trackN = 0, averages = 0;
  int16_t tracked = -12800;
  int cls = 0;
};

struct Agc {
  int16_t cfg[28];
  LevelEst est;
  int16_t gain = 0;  // Q8 dB
};

struct Follower {
  int16_t a = 0, b = 0;  // the two followers
  int32_t sum = 0;
  int count = 8;
  int16_t last = 0;  // the last 8-frame average
};

// The algorithm record of one configuration.
struct Record {
  int16_t peak[kPeakMax];
  int peakLen, peakAt;
  int newCoefs;
  int16_t best;
  int accN;
  int32_t accA, accB;
  int talk, prevTalk, prevState, timeMs;
  int16_t ingLoss, egLoss;
  int nearHang, evHang, evRun, nearActive, cnt10, extraHang, goodRun;
  int farHang;
  int16_t refMin[2], refCnt[3];
  int16_t resMin[2], resCnt[3];
  Follower erlT, erleT;
  int16_t erl, erle;
  int decHang;
  int16_t runCount;
  int16_t misc64;
  int nlpAct;
  Agc agc;
};

// A configuration: the algorithm record, the state block, the registers.
struct Object {
  Record rec;
  int16_t state[kStateWords];
  int16_t regs[kRegs];
};

// Levels of one frame: microphone, sent residual, adapting residual,
// reference, reference.
struct Levels {
  int32_t mic, sent, adapt, ref, ref2;
};

void hec_init(Object* o, const int16_t* regs, int peakLength, int isAec);
// The frame's step; returns the gain control's part of the egress gain (0).
int hec_egress(Object* o, const Levels& lv, const int16_t* egress);

int16_t utilPower2dB(uint32_t power, int offset);
int16_t utildB2scaleQ12(int g);
void hsfMulGain(int16_t* s, int n, int gainQ12);
void hecGain(int16_t* s, int gainQ8, int n);

int16_t levelMinTrack(int16_t* min, int x, int16_t* cnt, int flags, int lo, int hi);
int16_t trackerBump(int target, int estimate, int up, int down);
void agcEgress(Agc* a, const int16_t* s, int n, bool on);
void agcInit(Agc* a);

}  // namespace kvd::hec

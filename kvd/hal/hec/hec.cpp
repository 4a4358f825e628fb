// The echo canceller's host-side control algorithm.
#include "kvd/hal/hec/hec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kapi.h"

namespace kvd::hec {

namespace {

constexpr int16_t kPower2dB[16] = {-736, -671, -609, -551, -495, -442, -392, -343,
                                   -297, -252, -210, -168, -129, -90,  -53,  -17};
constexpr int16_t kLogP[18] = {4096,  4596,  5157,  5786,  6492,  7284,  8173,  9170,  10289,
                               11544, 12953, 14533, 16306, 18296, 20529, 23034, 25844, 28997};
constexpr int16_t kLogN[24] = {4096, 3980, 3867, 3757, 3651, 3547, 3446, 3349, 3254, 3161, 3072, 2984,
                               2900, 2818, 2738, 2660, 2584, 2511, 2440, 2371, 2303, 2238, 2175, 2113};
constexpr int16_t kAgcCfg[28] = {0, 0, 4096, 0, 0, 10, 10, -5632, 2048, 4096, 3072, -3072, 0, -768,
                                 2048, 1536, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12800};
constexpr int kLevelLoud = 691;
constexpr int kLevelQuiet = 500;
constexpr int kFloorLo = -18432, kFloorHi = -5120;

int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

// Q8 dB to the level format.
int ToLevel(int q8) { return (q8 >> 4) + kLevelBias; }

void Dec(int& v) { v = std::max(0, v - 1); }

// The gain control's floor tracker (Q8 dB).
int16_t levelMinimaxTrack(int16_t* min, int16_t* max, int e, int16_t* cnt, int flags, int lo, int hi) {
  for (int i = 0; i < 2; ++i) {
    int m = min[i];
    if (i == 1 && e < m) {
      m += (e - m) / 2;
    } else if (i == 0 && e < m - 768) {
      m += (e - m) / 8;
    } else if (e < m) {
      m += (e - m) / 32;
    } else if ((i == 0 && e > min[0] + 2560) || e > hi) {
      cnt[i] = 25;
    } else if (i == 0 && cnt[2] >= 100 && min[0] < min[1]) {
      m += (e - m) / 8;
    } else if (e <= m + 768) {
      m += (e - m) / 32;
    } else if (i == 0 && (flags & 1)) {
      cnt[i] = 25;
    } else if (cnt[i] <= 0) {
      m += i == 0 ? 9 : 32;
    } else if (i == 0) {
      cnt[i] = 25;
    }
    min[i] = static_cast<int16_t>(std::clamp(m, lo, hi));
    if (cnt[i] > 0) --cnt[i];
  }
  if (flags & 0x20) cnt[2] = std::min<int16_t>(cnt[2], 90);
  if (min[1] < min[0]) {
    cnt[2] = 0;
  } else if (cnt[2] < 101) {
    ++cnt[2];
  }
  if (max != nullptr) {
    if (e > *max) *max = static_cast<int16_t>(*max + (e - *max) / (e > min[0] + 2560 ? 128 : 8));
    *max = std::max<int16_t>(*max, -11520);
  }
  return min[0];
}

// One 40-sample block of the level estimator; returns true every 4 blocks.
bool LevelBlock(LevelEst& le, const int16_t* s, int n, int16_t cfg2) {
  uint64_t pw = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t prev = le.smooth;
    le.smooth += (s[i] >> 2) - (le.smooth >> 2);
    const int64_t d = le.smooth - prev;
    pw += static_cast<uint64_t>(d * d);
  }
  const auto block = static_cast<uint32_t>(std::min<uint64_t>(pw >> 4, 0x7FFFFFFF / 8));
  le.ring[le.ringAt] = block;
  le.ringAt = (le.ringAt + 1) % 7;
  uint32_t sum = 0;
  for (uint32_t r : le.ring) sum += r;
  le.shortTerm = Sat16(utilPower2dB(block, 4073) + cfg2);
  le.longTerm = Sat16(utilPower2dB(sum, 1920) + cfg2);
  if (++le.blocks % 4 != 0) return false;
  levelMinimaxTrack(le.min, &le.max, le.longTerm, le.cnt, 0, kFloorLo, kFloorHi);
  // History of the long-term level and its spread.
  std::memmove(le.hist + 1, le.hist, sizeof le.hist - sizeof le.hist[0]);
  le.hist[0] = le.longTerm;
  le.histN = std::min(le.histN + 1, 15);
  int16_t lo = le.hist[0], hi = le.hist[0];
  for (int i = 1; i < le.histN; ++i) {
    lo = std::min(lo, le.hist[i]);
    hi = std::max(hi, le.hist[i]);
  }
  le.spread = static_cast<int16_t>(hi - lo);
  const int bar = std::max(le.min[0] + 2560, -10240);
  if (le.spread < 768 && le.longTerm < 0 && le.longTerm >= bar) {
    le.cls = 0x0200;
  } else if (le.longTerm < bar) {
    le.cls = 0x0400;
  } else {
    // Speech: the average active level over 32 updates.
    le.trackSum += le.longTerm;
    if (++le.trackN == 32) {
      le.tracked = static_cast<int16_t>(le.trackSum / 32);
      le.trackSum = 0;
      le.trackN = 0;
      ++le.averages;
    } else if (le.averages == 0) {
      le.tracked = static_cast<int16_t>(le.trackSum / le.trackN);
    }
    le.cls = le.averages > 2 ? 0x0100 : 0;
  }
  return true;
}

}  // namespace

int16_t utilPower2dB(uint32_t power, int offset) {
  const uint32_t p = power | 1U;
  const int n = std::max(0, __builtin_clz(p) - 1);
  const uint32_t x = p << n;
  return Sat16(kPower2dB[(x >> 26) & 15U] + offset - 768 * n);
}

int16_t utildB2scaleQ12(int g) {
  if (g >= 4608) return 32767;
  if (g >= 0) return kLogP[g >> 8];
  if (g <= -23040) return 0;
  const int q = (1 - (g >> 5)) >> 1;
  const int k = q / 24;
  const int r = q - 24 * k;
  return static_cast<int16_t>(kLogN[r] >> k);
}

void hsfMulGain(int16_t* s, int n, int gainQ12) {
  for (int i = 0; i < n; ++i) s[i] = Sat16((s[i] * gainQ12 + 2048) >> 12);
}

void hecGain(int16_t* s, int gainQ8, int n) { hsfMulGain(s, n, utildB2scaleQ12(gainQ8)); }

int16_t levelMinTrack(int16_t* min, int x, int16_t* cnt, int flags, int lo, int hi) {
  if (flags & 0x20) cnt[2] = std::min<int16_t>(cnt[2], 380);
  for (int i = 0; i < 2; ++i) {
    int m = min[i];
    if (i == 0 && x < m - 48) {
      m += (x - m) / 8;
    } else if (i == 0 && x < m) {
      m += (x - m) / 32;
    } else if (i == 1 && x < m) {
      m += (x - m) / 2;
    } else if (x > m + 160 || x > hi) {
      cnt[i] = 50;
    } else if (x <= m + 48) {
      m += (x - m) / 32;
    } else if (i == 0 && (flags & 1)) {
      cnt[i] = 50;
    } else if (cnt[i] <= 0) {
      m += i == 0 ? 5 : 16;
    }
    min[i] = static_cast<int16_t>(std::clamp(m, lo, hi));
    if (cnt[i] > 0) --cnt[i];
  }
  if (min[1] < min[0]) {
    cnt[2] = 0;
  } else if (cnt[2] < 32767) {
    ++cnt[2];
  }
  if (cnt[2] > 400) {
    if (x > min[1]) {
      min[0] = min[1];
      cnt[2] = 0;
    } else {
      min[1] = min[0];
      cnt[2] = 400;
    }
  }
  return min[0];
}

int16_t trackerBump(int target, int estimate, int up, int down) {
  if (estimate < target - up) return Sat16(estimate + up);
  if (estimate <= target + down) return Sat16(target);
  return Sat16(estimate - down);
}

void agcInit(Agc* a) {
  std::memcpy(a->cfg, kAgcCfg, sizeof a->cfg);
  a->est = LevelEst{};
  a->est.min[0] = a->est.min[1] = kAgcCfg[27];
  a->gain = 0;
  printk(" frame size = %d\n", 80);
}

void agcEgress(Agc* a, const int16_t* s, int n, bool on) {
  for (int at = 0; at + 40 <= n; at += 40) {
    if (!LevelBlock(a->est, s + at, 40, a->cfg[2]) || !on) continue;
    const int cls = a->est.cls;
    int target = a->gain;
    if (cls == 0x0100) target = a->cfg[7] - a->est.tracked;
    if ((cls & 0x0601) == 0 && (cls & 0xFF00) != 0) {
      int g = a->gain;
      if (target > g) g = std::min(target, g + (a->cfg[8] >> 7));
      if (target < g) g = std::max(target, g - (a->cfg[9] >> 7));
      a->gain = static_cast<int16_t>(std::clamp<int>(g, a->cfg[11], a->cfg[10]));
    }
  }
}

void hec_init(Object* o, const int16_t* regs, int peakLength, int isAec) {
  (void)isAec;
  Record& r = o->rec;
  r = Record{};
  std::memcpy(o->regs, regs, sizeof o->regs);
  r.peakLen = std::clamp(peakLength, 1, kPeakMax);
  r.erlT.count = r.erleT.count = 8;
  r.refMin[0] = r.refMin[1] = 275;
  r.resMin[0] = r.resMin[1] = 275;
  r.misc64 = 64;
  agcInit(&r.agc);
}

namespace {

// A level follower: fast rise, slow bounded fall.
void iird1dB(int16_t& f, int x) {
  if (x > f + 288) {
    f = Sat16(x - 288);
  } else if (x > f) {
    f = Sat16(f + ((x - f) * 5461 >> 15));
  } else {
    f = Sat16(f - std::min(2, (f - x) * 512 >> 15));
  }
}

void ClearAcc(Record& r) {
  r.accN = 0;
  r.accA = r.accB = 0;
}

// 8-frame average of two followers' difference; true when one is ready.
bool Follow(Follower& t, int hi, int lo) {
  iird1dB(t.a, hi);
  iird1dB(t.b, lo);
  t.sum += t.a - t.b;
  if (--t.count > 0) return false;
  t.last = static_cast<int16_t>(t.sum >> 3);
  t.sum = 0;
  t.count = 8;
  return true;
}

void VlossEstimate(Object* o, int M, int S, int R) {
  Record& r = o->rec;
  const int16_t* g = o->regs;
  int16_t* st = o->state;
  if (static_cast<uint16_t>(g[0]) & kR0NoEgressLoss) {
    st[kStNearSpeech] = 0;
    r.ingLoss = r.egLoss = 0;
    return;
  }
  const bool far = r.farHang != 0, nearOn = r.nearActive != 0;
  const int T = std::max(0, S - r.resMin[0] + 160);
  const int Mp = std::min(r.erl + r.erle, g[15] + g[17]);
  const int D = ((g[3] + g[2] + 0) >> 4) - Mp;
  int tE = 0, tI = 0, sE = 0, sI = 0;
  if (r.nlpAct && far) tI = T;
  if (g[22] > 0 && !far && (((r.agc.est.min[0] + g[2] + 0) >> 4) > -1040 || D >= -47)) {
    const int floorL = ToLevel(r.agc.est.min[0]);
    tE = ToLevel(r.agc.est.shortTerm) >= floorL + 160 ? g[22] / 2 : g[22];
    sE = 8;
  }
  if (g[22] > 0 && !nearOn && (r.resMin[0] > -1040 || D >= -47)) {
    tI = std::max<int>(tI, g[22]);
    sI = 8;
  }
  const bool afterDouble = r.prevState == kTalkDouble;
  switch (r.talk) {
    case kTalkIdle:
      if (sE == 0) sE = 48;
      if (sI == 0) sI = 48;
      break;
    case kTalkNear:
      sE = 16;
      sI = afterDouble ? 16 : 96;
      break;
    case kTalkFar:
      if (afterDouble && r.timeMs < 99) {
        sI = 48;
        sE = 8;
        tI = T;
      } else {
        sE = sI = 96;
      }
      break;
    case kTalkDouble: {
      const int step = ((r.prevState == kTalkFar || r.prevState == kTalkNear) && r.timeMs < 99) ? 16 : 48;
      sE = sI = step;
      tE = R + r.egLoss > g[4] + kLevelBias ? g[19] : g[18];
      if (!r.nlpAct) {
        tI = g[20];
        if (S > R - Mp + 240) tI /= 2;
      }
      break;
    }
    default:
      printk("assertion \"0\" failed: hecvloss\n");
      break;
  }
  tE = std::min<int>(tE, g[19]);
  tI = std::min({tI, T, static_cast<int>(g[21])});
  auto move = [](int16_t& loss, int target, int step) {
    if (loss < target - step) {
      loss = static_cast<int16_t>(loss + step);
    } else if (loss > target + step) {
      loss = static_cast<int16_t>(loss - step);
    } else {
      loss = static_cast<int16_t>(target);
    }
  };
  if (r.talk == kTalkIdle && r.timeMs > 100) {
    r.egLoss = static_cast<int16_t>(tE);
    r.ingLoss = static_cast<int16_t>(tI);
  } else {
    move(r.egLoss, tE, sE);
    move(r.ingLoss, tI, sI);
  }
  if (r.nlpAct && far) r.ingLoss = static_cast<int16_t>(std::min<int>(g[21], T));
  st[kStNearSpeech] = 0;
}

void NlpDecision(Object* o, int P, int M, int S) {
  Record& r = o->rec;
  const int16_t* g = o->regs;
  int16_t* st = o->state;
  const int e = std::clamp<int>(r.erle, 0, g[17]);
  const int l = std::clamp<int>(r.erl, g[14], g[15]);
  if (M - S > g[16]) {
    r.goodRun = std::min(10, r.goodRun + 1);
  } else {
    Dec(r.goodRun);
  }
  if (r.decHang > 0) --r.decHang;
  const int m = P - (l + e) - S;
  const bool far = r.farHang != 0, nearOn = r.nearActive != 0;
  bool act = false, counted = false;
  if (m < g[160] && (st[kStTalk] & 8)) {
    act = false;
  } else if (m > g[161]) {
    act = r.evHang == 0;
    counted = act;
  } else if (far && !nearOn) {
    act = P > M + g[14] + g[162];
    counted = act;
  } else if (r.extraHang > 0) {
    act = true;
    --r.extraHang;
  }
  if (counted) {
    r.decHang += 2;
    if (r.decHang > 9) {
      r.decHang = 10;
      r.extraHang = 3;
    }
  }
  r.nlpAct = act ? 1 : 0;
  st[kStNlpHistory] = static_cast<int16_t>(static_cast<uint16_t>(st[kStNlpHistory]) << 1 | (act ? 1U : 0U));
  if (act) {
    r.runCount = r.runCount < 0 ? int16_t{1} : static_cast<int16_t>(std::min(32767, r.runCount + 1));
  } else {
    r.runCount = r.runCount > 0 ? int16_t{-1} : static_cast<int16_t>(std::max(-32768, r.runCount - 1));
  }
  if (st[kStNlpHistory] == 0) r.runCount = -1;
}

}  // namespace

int hec_egress(Object* o, const Levels& lv, const int16_t* egress) {
  Record& r = o->rec;
  const int16_t* g = o->regs;
  int16_t* st = o->state;
  const int M = lv.mic, S = lv.sent, A = lv.adapt, R = lv.ref;
  // 1. Gain control.
  r.agc.cfg[2] = static_cast<int16_t>(g[2] * 256);
  agcEgress(&r.agc, egress, 80, (static_cast<uint16_t>(g[0]) & kR0AgcOff) == 0);
  st[kStAgcGain] = static_cast<int16_t>(r.agc.gain >> 8);
  st[kStAgcLevel] = static_cast<int16_t>(r.agc.est.longTerm >> 8);
  // 2. Peak hold of the reference.
  const int prev = r.talk;
  r.peak[r.peakAt] = static_cast<int16_t>(R);
  r.peakAt = (r.peakAt + 1) % r.peakLen;
  int P = r.peak[0];
  for (int i = 1; i < r.peakLen; ++i) P = std::max<int>(P, r.peak[i]);
  // 3. Near speech.
  if (M < kLevelQuiet || P - g[14] >= M) {
    Dec(r.nearHang);
  } else if (M > kLevelLoud) {
    r.nearHang = 15;
  } else {
    r.nearHang = std::max(r.nearHang, 7);
  }
  // 4. Near evidence and far activity.
  const int e = S > r.resMin[0] + 160 ? M + g[14] - P - 80 : -96;
  if (e < 1) {
    Dec(r.evHang);
    Dec(r.evRun);
  } else {
    r.evRun = std::min(6, r.evRun + 1);
    if (r.evRun > 3 || e > 96) {
      r.evHang = std::max(r.evHang, 7);
      r.goodRun = 0;
    }
  }
  const int E = ToLevel(r.agc.est.longTerm), F = ToLevel(r.agc.est.min[0]);
  if (F + 160 >= E) {
    Dec(r.farHang);
  } else if (E > kLevelLoud) {
    r.farHang = 15;
  } else {
    r.farHang = std::max(r.farHang, 5);
  }
  if (r.evHang != 0) {
    r.nearActive = 15;
    r.cnt10 = 10;
    r.extraHang = 0;
  } else {
    Dec(r.nearActive);
    if (r.goodRun > 5) r.nearActive = 0;
  }
  // 5. Talk state.
  r.talk = (r.farHang != 0 ? kTalkFar : 0) + (r.nearActive != 0 ? kTalkNear : 0);
  st[kStTalk] = static_cast<int16_t>((st[kStTalk] & ~6) | r.talk);
  if (r.talk != prev) {
    r.prevState = prev;
    r.timeMs = 0;
  } else {
    r.timeMs = std::min(8000, r.timeMs + 10);
  }
  // 6. Coefficient transfer.
  if (r.nearHang != 0) ClearAcc(r);
  if (r.farHang != 0 && r.nearHang == 0) {
    const int a = M - S, b = M - A;
    if (b > a + 32 && b > 0) {
      ++r.accN;
      r.accA += a;
      r.accB += b;
    } else {
      ClearAcc(r);
    }
    if (r.accN >= 8) {
      const int avgA = r.accA >> 3, avgB = r.accB >> 3;
      if (avgB > r.best + 16 || avgB > avgA + 80) {
        r.best = static_cast<int16_t>(avgB);
        r.newCoefs = 1;
      }
      ClearAcc(r);
    }
  }
  // 7. Minima.
  levelMinTrack(r.refMin, R, r.refCnt, R > kLevelLoud ? 0x21 : 0, 3, 755);
  levelMinTrack(r.resMin, S, r.resCnt, (S > kLevelLoud || R > kLevelLoud) ? 0x21 : 0, 3, 755);
  // 8. ERL and ERLE.
  const int h = r.nearHang;
  const bool f1 = h == 0 && P - g[164] > std::max<int>(r.resMin[0], S);
  const bool f2 = h == 0 && P - g[14] > r.resMin[0] + 320;
  const bool active = R > r.refMin[0] + 80 && h == 0;
  const bool nearOn = r.nearActive != 0, far = r.farHang != 0;
  if (active) {
    if (Follow(r.erlT, R, M)) {
      if (f2) {
        if (!nearOn) r.erl = trackerBump(r.erlT.last, r.erl, 16, f1 ? 4 : 0);
      } else if (!nearOn && far) {
        r.erl = trackerBump(r.erlT.last, r.erl, 8, f1 ? 2 : 0);
      }
    }
    if (Follow(r.erleT, M, S)) {
      if (f2) {
        r.erle = trackerBump(r.erleT.last, r.erle, 16, f1 ? 4 : 0);
      } else if (!nearOn) {
        r.erle = trackerBump(r.erleT.last, r.erle, 8, f1 ? 2 : 0);
      }
    }
  }
  if (r.newCoefs && f2) {
    r.erl = trackerBump(r.erlT.last, r.erl, 48, 48);
    r.erle = trackerBump(r.erleT.last, r.erle, 48, 48);
  }
  st[kStErlPlusErle] = Sat16(r.erl + r.erle);
  // 9. Nonlinear processor.
  NlpDecision(o, P, M, S);
  // 10. Switched losses.
  VlossEstimate(o, M, S, R);
  // 11. ERLE hysteresis.
  if (r.erle > g[125] && !(st[kStTalk] & 8)) {
    st[kStTalk] = static_cast<int16_t>(st[kStTalk] | 8);
    ClearAcc(r);
  } else if (r.erle < g[126] && (st[kStTalk] & 8)) {
    st[kStTalk] = static_cast<int16_t>(st[kStTalk] & ~8);
    ClearAcc(r);
  }
  // 12. The state words.
  st[kStEgressLevel] = static_cast<int16_t>(r.agc.est.tracked >> 8);
  st[kStRef] = Sat16(R - kLevelBias);
  st[kStMic] = Sat16(M - kLevelBias);
  st[kStAdapt] = Sat16(A - kLevelBias);
  st[kStRefMin] = r.refMin[0];
  st[kStResMin] = r.resMin[0];
  st[kStErl] = r.erl;
  st[kStErle] = r.erle;
  st[kStSent] = Sat16(S - kLevelBias);
  st[kStIngressLoss] = r.ingLoss;
  st[kStEgressLoss] = r.egLoss;
  return 0;
}

}  // namespace kvd::hec

// The echo path between the audio hardware layer and the DSP's canceller.
#include "kvd/hal/hec/echo.h"

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/services/services.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kapi.h"

namespace kvd::hec {

using plat::dsp::ShmGet16;
using plat::dsp::ShmPut16;

Object ghec, gaec;
// The active configuration, -1 before the path starts; the frame path reads
// it on the audio thread.
std::atomic<int> gEchoMode{-1};
Calib gEchoHecCalibrate, gEchoAecCalibrate;

const int16_t toneSweep12[76] = {
    100,  106,  112,  118,  125,  132,  140,  150,  160,  170,  180,  190,  200,  212,  224,  236,
    250,  265,  280,  300,  315,  335,  355,  375,  400,  425,  450,  475,  500,  530,  560,  600,
    630,  670,  710,  750,  800,  850,  900,  950,  1000, 1060, 1120, 1180, 1250, 1320, 1400, 1500,
    1600, 1700, 1800, 1900, 2000, 2120, 2240, 2360, 2500, 2650, 2800, 3000, 3150, 3350, 3550, 3750,
    4000, 4250, 4500, 4750, 5000, 5300, 5600, 6000, 6300, 6700, 7100, 7500};

namespace {

int16_t gEchoOffline[2][kCoeffs];
int16_t gEchoOnline[2][kCoeffs];
int16_t gLoopback[plat::dsp::kNbFrameSamples];
bool gLoopbackFull = false;
proc_dir_entry* gEchoProc = nullptr;

// The parameter block's words the host writes beyond those the DSP's
// header names (byte offsets from area 0).
constexpr size_t kNsOutputGain = 0x1CFA;
constexpr size_t kMinGainH = 0x1D26;
constexpr size_t kUnused1D2A = 0x1D2A;
constexpr size_t kGainSlope = 0x1D6A;
constexpr size_t kInputGain = 0x1D92;
constexpr size_t kOutputGain = 0x1D94;
constexpr size_t kFeedForwardGain = 0x1D96;
constexpr size_t kUdDelay = 0x1D9A;
constexpr size_t kMFactor = 0x1D9E;
constexpr size_t kLoop = 0x1DA0;
constexpr size_t kFrameSamples = 0x1DA2;
constexpr size_t kSpkrInputGain = 0x1DB0;
constexpr size_t kNearScale = 0x1DB4;
constexpr size_t kFarScale = 0x1DB6;
constexpr size_t kStableThresh0 = 0x1DBA;
constexpr size_t kStableThresh1 = 0x1DBC;
constexpr size_t kAdaptNorm = 0x1DBE;
constexpr size_t kNFactor = 0x1DC2;
constexpr size_t kNlpCngScale = 0x203E;
constexpr size_t kNlpCngGain = 0x2042;
constexpr size_t kEcanStartWords = 0x788;

constexpr int16_t kHecDefaults[][2] = {
    {0, -32768}, {4, 96},     {14, 352},  {15, 560},   {16, 96},   {17, 288},  {18, 48},   {19, 96},
    {20, 96},    {21, 320},   {43, 160},  {44, 320},   {45, 192},  {46, 320},  {47, 640},  {48, -160},
    {49, -160},  {50, -640},  {51, 320},  {125, 96},   {126, 96},  {128, -1},  {160, -240}, {161, -80},
    {162, -160}, {163, 1024}, {164, 400}, {165, 640},  {166, 80},  {167, 80},  {168, 16},  {170, 3},
    {171, -416}, {172, 128},  {173, 16},  {174, 8},    {175, 2000}};
constexpr int16_t kAecDefaults[][2] = {
    {4, 96},     {14, 96},    {15, 288},  {16, 48},   {17, 320},   {18, 160},  {19, 240},  {20, 160},
    {21, 240},   {22, 160},   {41, -80},  {42, 80},   {43, 160},   {44, 320},  {45, 192},  {46, 320},
    {47, 640},   {48, -160},  {49, -160}, {50, -640}, {51, 320},   {125, 160}, {126, 112}, {128, -1},
    {160, -192}, {162, -80},  {163, 1024}, {164, 160}, {165, 480}, {166, 80},  {167, 80},  {168, 40},
    {170, 3},    {171, -416}, {172, 320}, {173, 16},  {174, 20},  {175, 400}};

template <size_t N>
void Defaults(int16_t* regs, const int16_t (&t)[N][2]) {
  std::fill_n(regs, kRegs, int16_t{0});
  for (const auto& e : t) regs[e[0]] = e[1];
}

char* Block() { return static_cast<char*>(SHAREDMEM_GetSharedMemPtr(0)); }
char* Area2() { return static_cast<char*>(gShared_ecan); }

Object& Active() { return gEchoMode == kModeAec ? gaec : ghec; }
Calib& ActiveCalib() { return gEchoMode == kModeAec ? gEchoAecCalibrate : gEchoHecCalibrate; }
uint16_t R0(const Object& o) { return static_cast<uint16_t>(o.regs[0]); }
// Thread context shares register 0 with the frames.
void SetR0(Object& o, uint16_t bits, bool on) {
  unsigned long f;
  local_irq_save(f);
  o.regs[0] = static_cast<int16_t>(on ? (R0(o) | bits) : (R0(o) & ~bits));
  local_irq_restore(f);
}

void Put(size_t off, int v) {
  if (char* b = Block()) ShmPut16(b, off, static_cast<uint16_t>(v));
}

void CoeffsGet(size_t off, int16_t* to) {
  const char* a = Area2();
  for (int k = 0; k < kCoeffs; ++k) to[k] = a ? static_cast<int16_t>(ShmGet16(a, off + 2 * static_cast<size_t>(k))) : 0;
}
void CoeffsPut(size_t off, const int16_t* from) {
  char* a = Area2();
  if (a == nullptr) return;
  for (int k = 0; k < kCoeffs; ++k) ShmPut16(a, off + 2 * static_cast<size_t>(k), static_cast<uint16_t>(from[k]));
}

int16_t utilRand(uint16_t& state) {
  state = static_cast<uint16_t>(state * 31821U + 13849U);
  return static_cast<int16_t>((static_cast<int32_t>(static_cast<int16_t>(state)) * -32768) >> 17);
}

int16_t ToneStep(int f) { return static_cast<int16_t>(8 * f + ((6291 * f) >> 15)); }

void hsfToneGen(Calib& c, int16_t* s, int n) {
  for (int i = 0; i < n; ++i) {
    s[i] = static_cast<int16_t>(std::clamp(s[i] + ((c.amp * hsfSin(static_cast<uint16_t>(c.phase))) >> 15), -32768, 32767));
    c.phase = static_cast<int16_t>(static_cast<uint16_t>(c.phase) + static_cast<uint16_t>(c.step));
  }
}

// Round trip: the first loud sample after the burst gives the delay.
void RoundTrip(Object& o, Calib& c, const int16_t* s, int n, bool egress) {
  if (!(R0(o) & kR0Delay) || c.delay >= 0) return;
  if (egress ? o.regs[2] != 5120 : o.regs[3] != 2560) return;
  const int pos = static_cast<int>(c.count % 8000);
  if (pos >= 4000 || (egress && pos == 0)) return;
  for (int i = 0; i < n; ++i) {
    if (s[i] > 1000 || s[i] < -1000) {
      c.delay = pos + i;
      return;
    }
  }
}

void echoEstimate(Calib& c, const Levels& lv, bool print, int freq) {
  auto avg = [](int32_t& a, int d) { a = a - (a >> 5) + (d >> 5); };
  avg(c.erl, lv.ref - lv.mic);
  avg(c.erle, lv.mic - lv.sent);
  avg(c.erleOnline, lv.mic - lv.adapt);
  if (!print) return;
  if (freq >= 0) printk("Freq=%d ", freq);
  printk("ERL=%d dB, ERLE=%d dB, ERLE online=%d DB\n", c.erl / 16, c.erle / 16, c.erleOnline / 16);
}

void echoCalib(Object& o, Calib& c, const Levels& lv, int16_t* eg, int n) {
  const uint16_t r0 = R0(o);
  if (!(r0 & (kR0Loopback | kR0Noise | kR0Delay | kR0Sweep | kR0Tone))) return;
  const uint32_t m1 = c.count % 8000, m4 = c.count % 32000;
  RoundTrip(o, c, eg, n, true);
  c.count += static_cast<uint32_t>(n);
  std::fill_n(eg, n, int16_t{0});
  int freq = -1;
  if (r0 & kR0Noise) {
    for (int i = 0; i < n; ++i) eg[i] = utilRand(c.noise);
  } else if (r0 & kR0Delay) {
    if (m1 == 0) {
      c.delay = -1;
      for (int i = 0; i < n; ++i) eg[i] = utilRand(c.noise);
    }
  } else if (r0 & kR0Tone) {
    unsigned idx = static_cast<uint16_t>(o.regs[128]);
    if (idx > 64) idx = 40;
    freq = toneSweep12[idx];
    c.amp = 22767;
    c.step = ToneStep(freq);
    hsfToneGen(c, eg, n);
  } else if (r0 & kR0Sweep) {
    c.amp = 7193;
    if (m4 == 0) {
      o.regs[128] = static_cast<int16_t>(o.regs[128] + 1 >= 64 ? 0 : o.regs[128] + 1);
      c.phase = 0;
    }
    if (o.regs[128] >= 0 && o.regs[128] < 64) {
      freq = toneSweep12[o.regs[128]];
      c.step = ToneStep(freq);
      hsfToneGen(c, eg, n);
    }
  }
  if (r0 & (kR0Noise | kR0Sweep | kR0Tone)) echoEstimate(c, lv, m1 == 0, freq);
  if (r0 & kR0Loopback) {
    std::copy_n(eg, std::min(n, static_cast<int>(plat::dsp::kNbFrameSamples)), gLoopback);
    gLoopbackFull = true;
  }
  for (int i = 0; i < n; ++i) eg[i] = static_cast<int16_t>(std::clamp((eg[i] * o.regs[163]) >> 10, -32768, 32767));
}

void echoNlpProcess(const Object& o) {
  const bool cng = !(R0(o) & kR0NlpOff) && (o.state[kStNlpHistory] & 1) && o.state[kStNearSpeech] == 0;
  Put(plat::dsp::kEchoCngEnable, cng ? 1 : 0);
}

void SendModeCommand() {
  if (in_softirq() || in_interrupt()) {
    sharedDspQueueCmdBH(plat::dsp::kCmdEchoMode, 0, 0);
  } else {
    sharedDspQueueCmd(plat::dsp::kCmdEchoMode, 0, 0);
  }
}

// The coefficient sets of o, where they live.
void ZeroSet(Object& o, int mode, bool online) {
  if (gEchoMode == mode) {
    char* a = Area2();
    if (a != nullptr) {
      const size_t off = online ? plat::dsp::kEchoOnlineCoefs : plat::dsp::kEchoOfflineCoefs;
      for (int k = 0; k < kCoeffs; ++k) ShmPut16(a, off + 2 * static_cast<size_t>(k), 0);
    }
  } else {
    std::fill_n(online ? gEchoOnline[mode] : gEchoOffline[mode], kCoeffs, int16_t{0});
  }
  (void)o;
}

int Ioctl(Object& o, int mode, int op, int arg, void* buf) {
  auto* w = static_cast<int16_t*>(buf);
  switch (op) {
    case 0:
      std::memcpy(o.regs, buf, static_cast<size_t>(std::clamp(arg, 0, kRegBytes)));
      return 0;
    case 1:
      if (arg < 0 || arg >= kRegs) return -1;
      o.regs[arg] = w[0];
      return 0;
    case 2:
      std::memcpy(buf, o.regs, static_cast<size_t>(std::clamp(arg, 0, kRegBytes)));
      return 0;
    case 3:
      if (arg < 0 || arg >= kRegs) return -1;
      w[0] = o.regs[arg];
      return 0;
    case 4:
      // The peak fields are refreshed while the area holds this
      // configuration's coefficients.
      if (gEchoMode == mode) echoCalcPeakReflector(&o);
      std::memcpy(buf, o.state, static_cast<size_t>(std::clamp(arg, 0, static_cast<int>(sizeof o.state))));
      return 0;
    case 5: {
      int16_t set[kCoeffs];
      if (gEchoMode == mode) {
        CoeffsGet(plat::dsp::kEchoOfflineCoefs, set);
      } else {
        std::copy_n(gEchoOffline[mode], kCoeffs, set);
      }
      std::memcpy(buf, set, static_cast<size_t>(std::clamp(arg, 0, kCoeffBytes)));
      return 0;
    }
    case kEchoResetCoeffs:
      if (!(arg & 2)) ZeroSet(o, mode, true);
      if (!(arg & 1)) ZeroSet(o, mode, false);
      o.state[0] = o.state[kStPeakTap] = o.state[kStPeakValue] = 0;
      return 0;
    case kEchoClearState:
      std::memset(o.state, 0, sizeof o.state);
      if (mode == kModeHec) echoCalcPeakReflector(&ghec);
      return 0;
    default:
      return -1;
  }
}

// The service access: the scaled registers are 1/256 dB outside and
// 1/16 dB inside.
bool Scaled(int mode, int r) {
  if (r == 4 || r == 14 || r == 15) return true;
  if (mode == kModeHec) return false;
  return (r >= 16 && r <= 22) || (r >= 41 && r <= 51) || r == 125 || r == 126;
}

template <int Mode>
struct Ext {
  static int Op(int op) { return op + (Mode == kModeAec ? kEchoAecOps : 0); }
  static void SetRegs(const void* regs, int bytes) {
    int16_t r[kRegs];
    echoIoctl(Op(2), kRegBytes, r);
    std::memcpy(r, regs, static_cast<size_t>(std::clamp(bytes, 0, kRegBytes)));
    for (int i = 0; i < kRegs; ++i) {
      if (Scaled(Mode, i)) r[i] = static_cast<int16_t>(r[i] / 16);
    }
    echoIoctl(Op(0), kRegBytes, r);
  }
  static void GetRegs(void* regs, int bytes) {
    int16_t r[kRegs];
    echoIoctl(Op(2), kRegBytes, r);
    for (int i = 0; i < kRegs; ++i) {
      if (Scaled(Mode, i)) r[i] = static_cast<int16_t>(r[i] * 16);
    }
    std::memcpy(regs, r, static_cast<size_t>(std::clamp(bytes, 0, kRegBytes)));
  }
  static void GetState(void* state, int bytes) {
    int16_t s[kStateWords];
    echoIoctl(Op(4), static_cast<int>(sizeof s), s);
    for (int i : {1, 2, 3, 4, 5, 6, 13, 15}) s[i] = static_cast<int16_t>(s[i] * 16);
    std::memcpy(state, s, static_cast<size_t>(std::clamp(bytes, 0, static_cast<int>(sizeof s))));
  }
  static void ResetCoeff(void*, uint16_t flags) { echoIoctl(Op(kEchoResetCoeffs), flags, nullptr); }
  static void Reset(void* rec, uint16_t flags) {
    ResetCoeff(rec, flags);
    echoIoctl(Op(kEchoClearState), 0, nullptr);
  }
  static void Init(void* rec) {
    if (Mode == kModeAec) printk("AEC INITIALIZATION IS CALLED\n");
    int16_t r[kRegs];
    if (Mode == kModeAec) {
      Defaults(r, kAecDefaults);
    } else {
      Defaults(r, kHecDefaults);
    }
    echoIoctl(Op(0), kRegBytes, r);
    // The service record keeps the defaults in the service's units.
    for (int i = 0; i < kRegs; ++i) {
      if (Scaled(Mode, i)) r[i] = static_cast<int16_t>(r[i] * 16);
    }
    if (rec != nullptr) std::memcpy(rec, r, sizeof r);
    Reset(rec, 0);
  }
  static int CoeffBytes() { return kCoeffBytes; }
  static void GetCoeff(void* buf, int bytes) {
    int16_t c[kCoeffs];
    echoIoctl(Op(5), kCoeffBytes, c);
    auto* out = static_cast<int16_t*>(buf);
    const int n = std::clamp(bytes / 2, 0, kCoeffs);
    for (int i = 0; i < n; ++i) out[i] = c[kCoeffs - 1 - i];
  }
  static void Enable(int on) {
    if (on) {
      if (gEchoMode != Mode) {
        echoModeSwitch(Mode);
      } else {
        echoProcessEnable(1);
      }
    } else if (gEchoMode == Mode) {
      echoProcessEnable(0);
    }
  }
  static ECHO_EXT_OPS Ops() {
    return ECHO_EXT_OPS{.init = Init,
                        .setRegs = SetRegs,
                        .reset = Reset,
                        .resetCoeff = ResetCoeff,
                        .coeffBytes = CoeffBytes,
                        .getCoeff = GetCoeff,
                        .enable = Enable,
                        .getRegs = GetRegs,
                        .getState = GetState};
  }
};

struct ProcWord {
  size_t off;
  const char* name;
};
constexpr ProcWord kProcWords[] = {
    {plat::dsp::kEchoModeControl, "shared_echo_cancel_mode_control"},
    {plat::dsp::kEchoTransferFlag, "shared_echo_cancel_transf_coef_flag"},
    {kNsOutputGain, "shared_noise_supp_output_gain"},
    {kGainSlope, "shared_gain_slope"},
    {kInputGain, "shared_echo_cancel_input_gain"},
    {kOutputGain, "shared_echo_cancel_output_gain"},
    {kFeedForwardGain, "shared_echo_cancel_feed_forward_gain"},
    {0x1D98, "shared_echo_coupling_delay"},
    {kUdDelay, "shared_echo_ud_delay"},
    {plat::dsp::kEchoNoCoefs, "shared_echo_no_coefs"},
    {kMFactor, "shared_echo_m_factor"},
    {kLoop, "shared_echo_loop"},
    {kFrameSamples, "shared_echo_frame_samples"},
    {plat::dsp::kEchoUStep, "shared_echo_u_step"},
    {plat::dsp::kEchoDtdHang, "shared_echo_DTD_hang"},
    {plat::dsp::kEchoDtdThresh, "shared_echo_DTD_thresh"},
    {0x1DAA, "shared_echo_spkr_phone_near_in"},
    {0x1DAC, "shared_echo_spkr_phone_far_in"},
    {0x1DAE, "shared_echo_filtered_far_in"},
    {kSpkrInputGain, "shared_echo_spkr_phone_input_gain"},
    {0x1DB2, "shared_echo_digital_input_clip_level"},
    {kNearScale, "shared_echo_en_near_scale_factor"},
    {kFarScale, "shared_echo_en_far_scale_factor"},
    {0x1DB8, "shared_echo_ERLE"},
    {kStableThresh0, "shared_echo_stable_coef_thresh[ 0 ]"},
    {kStableThresh1, "shared_echo_stable_coef_thresh[ 1 ]"},
    {kAdaptNorm, "shared_echo_adapt_norm_factor"},
    {0x1DC0, "shared_echo_signal_norm_level"},
    {kNFactor, "shared_echo_n_factor"},
    {0x1DC4, "shared_echo_blockmem_offset"},
    {0x1DC6, "shared_echo_en_near"},
    {0x1DC8, "shared_echo_en_far"},
    {plat::dsp::kEchoNlpGain, "shared_echo_NLP_gain"},
    {kNlpCngScale, "shared_echo_nlp_cng_scale"},
    {plat::dsp::kEchoNlpCtrl, "shared_echo_NLP_ctrl_parms_pending"},
    {kNlpCngGain, "shared_echo_NLP_ComfortNoise_gain"},
    {0x2044, "shared_echo_NLP_timeout_val"},
    {0x2046, "shared_echo_NLP_downlink_volume_ctrl"},
};

int echoReadProc(char* page, char** start, off_t off, int count, int* eof, void*) {
  const char* b = Block();
  const char* a = Area2();
  if (b == nullptr || a == nullptr || off > 0) {
    *eof = 1;
    return 0;
  }
  int len = 0;
  auto put = [&](const char* name, int v) {
    if (len < count) len += std::snprintf(page + len, static_cast<size_t>(count - len), "%s=%d\n", name, v);
  };
  for (const auto& w : kProcWords) put(w.name, static_cast<int16_t>(ShmGet16(b, w.off)));
  put("shared_echo_farIn", static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoFarIn)));
  put("shared_echo_farOut", static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoFarOut)));
  put("shared_echo_nearIn", static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoNearIn)));
  put("shared_echo_onlineOut", static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoOnlineOut)));
  const int taps = std::clamp<int>(static_cast<int16_t>(ShmGet16(b, plat::dsp::kEchoNoCoefs)), 0, kCoeffs);
  for (size_t set : {plat::dsp::kEchoOfflineCoefs, plat::dsp::kEchoOnlineCoefs}) {
    if (len < count) {
      len += std::snprintf(page + len, static_cast<size_t>(count - len), "%s",
                           set == plat::dsp::kEchoOfflineCoefs ? "shared_echo_offline_coef[320]\n" : "shared_echo_online_coef[320]\n");
    }
    for (int k = 0; k < taps && len < count; ++k) {
      len += std::snprintf(page + len, static_cast<size_t>(count - len), "%d%s",
                           static_cast<int16_t>(ShmGet16(a, set + 2 * static_cast<size_t>(k))), (k % 8 == 7 || k == taps - 1) ? "\n" : " ");
    }
  }
  put("shared_unused10", static_cast<int16_t>(ShmGet16(b, 0x1832)));
  put("shared_unused13", static_cast<int16_t>(ShmGet16(b, plat::dsp::kEchoCngEnable)));
  put("shared_min_gain_h", static_cast<int16_t>(ShmGet16(b, kMinGainH)));
  *start = page;
  *eof = 1;
  return std::min(len, count);
}

}  // namespace

int16_t hsfSin(uint16_t phase) {
  uint32_t q = phase & 0x3FFFU;
  if (phase & 0x4000U) q = 0x4000U - q;
  // The quarter phase is x in Q15 (a quarter wave is 0.5); sin(pi x) is
  // x times a fourth-order polynomial with Q12 coefficients.
  static constexpr int32_t c[5] = {7374, 2231, -21812, 83, 12861};
  const auto x = static_cast<int32_t>(q);
  int32_t acc = c[0];
  for (int i = 1; i < 5; ++i) acc = ((acc * x) >> 15) + c[i];
  const int32_t v = std::min<int32_t>((acc * x) >> 12, 32767);
  return static_cast<int16_t>((phase & 0x8000U) ? -v : v);
}

void echoCalcPeakReflector(Object* o) {
  const char* a = Area2();
  if (a == nullptr) return;
  const size_t set = o->rec.newCoefs ? plat::dsp::kEchoOnlineCoefs : plat::dsp::kEchoOfflineCoefs;
  int tap = 0, best = -1;
  for (int k = 0; k < kCoeffs; ++k) {
    const int v = static_cast<int16_t>(ShmGet16(a, set + 2 * static_cast<size_t>(k)));
    const int m = v < 0 ? -v : v;
    if (m >= best) {
      best = m;
      tap = k;
    }
  }
  o->state[kStPeakTap] = static_cast<int16_t>(kCoeffs - 1 - tap);
  o->state[kStPeakValue] = static_cast<int16_t>(std::min(best, 32767));
}

void echoCalibInit(Calib* c) {
  c->count = 0;
  c->erl = c->erle = c->erleOnline = 0;
  c->noise = 0;
}

int echoGetCoeffBufSize() { return kCoeffBytes; }
int echoAecIsEnabled() { return gEchoMode == kModeAec ? 1 : 0; }

void echoProcessEnable(int on) {
  if (on) {
    sharedDspModeControlSet(DSP_MODE_ECHO);
  } else {
    sharedDspModeControlClear(DSP_MODE_ECHO);
  }
  SetR0(Active(), kR0Bypass, on == 0);
}

void echoNlpEnable(int on) { SetR0(Active(), kR0NlpOff, on == 0); }
void echoNoiseSupEnable(int on) { Put(kMinGainH, on ? Active().regs[171] : 0); }
void echoNoiseSupCngEnable(int on) { Put(plat::dsp::kEchoCngEnable, on ? 1 : 0); }

int echoModeSwitch(int mode) {
  mode = mode != 0 ? kModeAec : kModeHec;
  echoProcessEnable(0);
  if (gEchoMode >= 0) {
    CoeffsGet(plat::dsp::kEchoOfflineCoefs, gEchoOffline[gEchoMode]);
    CoeffsGet(plat::dsp::kEchoOnlineCoefs, gEchoOnline[gEchoMode]);
  }
  gEchoMode = mode;
  const Object& o = Active();
  Put(plat::dsp::kEchoNoCoefs, o.regs[172]);
  Put(kMFactor, o.regs[173]);
  Put(kLoop, o.regs[174]);
  Put(plat::dsp::kEchoUStep, o.regs[175]);
  Put(kStableThresh0, o.regs[169]);
  Put(kStableThresh1, o.regs[168]);
  Put(plat::dsp::kEchoDtdHang, o.regs[166]);
  Put(plat::dsp::kEchoDtdThresh, o.regs[167]);
  Put(kAdaptNorm, o.regs[170]);
  Put(kMinGainH, o.regs[171]);
  Put(kNlpCngGain, 0);
  Put(plat::dsp::kEchoNlpGain, 64);
  Put(kOutputGain, 64);
  SendModeCommand();
  CoeffsPut(plat::dsp::kEchoOfflineCoefs, gEchoOffline[mode]);
  CoeffsPut(plat::dsp::kEchoOnlineCoefs, gEchoOnline[mode]);
  echoProcessEnable(1);
  return 1;
}

int echoIoctl(int command, int lengthOrIndex, void* buffer) {
  if (command < 0 || command >= 2 * kEchoAecOps) return -1;
  const int mode = command >= kEchoAecOps ? kModeAec : kModeHec;
  unsigned long f;
  local_irq_save(f);
  const int rc = Ioctl(mode == kModeAec ? gaec : ghec, mode, command % kEchoAecOps, lengthOrIndex, buffer);
  local_irq_restore(f);
  return rc;
}

void echoBlockIngress(int16_t* low, int16_t* high, int n) {
  if (gEchoMode < 0) return;
  Object& o = Active();
  Calib& c = ActiveCalib();
  if (gLoopbackFull && (R0(o) & kR0Loopback)) {
    std::copy_n(gLoopback, std::min(n, static_cast<int>(plat::dsp::kNbFrameSamples)), low);
    gLoopbackFull = false;
  }
  int gain = o.regs[3];
  if (!(R0(o) & kR0Bypass)) {
    RoundTrip(o, c, low, n, false);
    const bool nlp = (o.state[kStNlpHistory] & 1) && o.state[kStNearSpeech] == 0;
    if (!nlp) gain -= 16 * o.state[kStIngressLoss];
  }
  if (R0(o) & kR0IngressMute) {
    std::fill_n(low, n, int16_t{0});
    if (high != nullptr) std::fill_n(high, 2 * n, int16_t{0});
  }
  hecGain(low, gain, n);
  if (high != nullptr) hecGain(high, gain, 2 * n);
}

void echoBlockEgress(const int16_t* ingressLow, const int16_t* ingressHigh, int16_t* egressLow, int16_t* egressHigh,
                     int n) {
  (void)ingressLow;
  (void)ingressHigh;
  if (gEchoMode < 0) return;
  Object& o = Active();
  int gain = o.regs[2];
  if (!(R0(o) & kR0Bypass)) {
    const char* a = Area2();
    Levels lv{};
    if (a != nullptr) {
      lv.mic = static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoFarIn));
      lv.sent = static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoFarOut));
      lv.adapt = static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoOnlineOut));
      lv.ref = lv.ref2 = static_cast<int16_t>(ShmGet16(a, plat::dsp::kEchoNearIn));
    }
    echoCalib(o, ActiveCalib(), lv, egressLow, n);
    const int g = hec_egress(&o, lv, egressLow);
    gain = (R0(o) & (kR0Noise | kR0Delay | kR0Sweep | kR0Tone)) ? 0 : g + o.regs[2];
    if (o.rec.newCoefs && !(R0(o) & kR0NoTransfer)) {
      Put(plat::dsp::kEchoTransferFlag, 1);
      echoCalcPeakReflector(&o);
    }
    o.rec.newCoefs = 0;
    echoNlpProcess(o);
    if (!(R0(o) & kR0NoEgressLoss)) gain -= 16 * o.state[kStEgressLoss];
  }
  hecGain(egressLow, gain, n);
  if (egressHigh != nullptr) hecGain(egressHigh, gain, 2 * n);
}

void dspEchoInit() {
  char* b = Block();
  char* a = Area2();
  if (b != nullptr) {
    Put(plat::dsp::kEchoModeControl, 1);
    Put(plat::dsp::kEchoTransferFlag, 0);
    Put(kNsOutputGain, 128);
    Put(kUnused1D2A, 0);
    Put(kGainSlope, 12780);
    Put(kInputGain, 64);
    Put(kOutputGain, 64);
    Put(kFeedForwardGain, 64);
    Put(kUdDelay, 1);
    Put(kFrameSamples, 80);
    Put(plat::dsp::kEchoDtdHang, 80);
    Put(plat::dsp::kEchoDtdThresh, 80);
    Put(kSpkrInputGain, 64);
    Put(kNearScale, 64);
    Put(kFarScale, 64);
    Put(kStableThresh0, 32767);
    Put(kStableThresh1, -1);
    Put(kAdaptNorm, 3);
    Put(kNFactor, 8192);
    Put(plat::dsp::kEchoNlpGain, 64);
    Put(kNlpCngScale, 6);
  }
  if (a != nullptr) {
    const int16_t w[4] = {31734, -15375, 31739, -15375};
    for (size_t i = 0; i < 4; ++i) ShmPut16(a, kEcanStartWords + 2 * i, static_cast<uint16_t>(w[i]));
  }
  int16_t regs[kRegs];
  Defaults(regs, kHecDefaults);
  hec_init(&ghec, regs, 6, 0);
  Defaults(regs, kAecDefaults);
  hec_init(&gaec, regs, 6, 1);
  std::memset(ghec.state, 0, sizeof ghec.state);
  std::memset(gaec.state, 0, sizeof gaec.state);
  echoCalibInit(&gEchoHecCalibrate);
  echoCalibInit(&gEchoAecCalibrate);
  gEchoHecCalibrate.delay = gEchoAecCalibrate.delay = 0;
  std::memset(gEchoOffline, 0, sizeof gEchoOffline);
  std::memset(gEchoOnline, 0, sizeof gEchoOnline);
  gLoopbackFull = false;
  gEchoMode = -1;
  ecanExtOps = Ext<kModeHec>::Ops();
  aecExtOps = Ext<kModeAec>::Ops();
  sharedDspModeControlSet(0x0008);
  sharedDspModeControlSet(0x0010);
  echoModeSwitch(kModeHec);
  echoNlpEnable(1);
  if (gEchoProc == nullptr) gEchoProc = create_proc_read_entry("echo", 0, nullptr, echoReadProc, nullptr);
}

void dspEchoCleanup() {
  if (gEchoProc != nullptr) remove_proc_entry("echo", nullptr);
  gEchoProc = nullptr;
}

KVD_ECHO_OPS echoPathOps() {
  return KVD_ECHO_OPS{
      .dspEchoInit = dspEchoInit,
      .dspEchoCleanup = dspEchoCleanup,
      .echoBlockIngress = echoBlockIngress,
      .echoBlockEgress = echoBlockEgress,
      .echoCmd = echoIoctl,
      .echoModeSwitch = echoModeSwitch,
      .echoAecIsEnabled = echoAecIsEnabled,
      .echoProcessEnable = echoProcessEnable,
      .echoNlpEnable = echoNlpEnable,
      .echoNoiseSupEnable = echoNoiseSupEnable,
  };
}

}  // namespace kvd::hec

// The packet tone engine's generators, tone commands and DTMF relay.
#include "kvd/framework/pte/pte.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBlockMs = 5;
constexpr int16_t kFadeStep = 819;
constexpr int16_t kDtmfRef = 22656;
constexpr int kFinalSamples = 240;
constexpr uint16_t kSegOn = 0x01, kSegMod = 0x02, kSegDecay = 0x04, kSegEndless = 0x20, kSegLast = 0x40,
                   kSegRepeat = 0x80, kSegReport = 0x100;
constexpr uint16_t kDefaultConfig[8] = {0, 0, 28, 0, 400, 400, 400, 0};
constexpr uint16_t kDefaultRelayStatus[6] = {0, 0, 0xFFFF, 0xFFFF, 0, 0};
constexpr uint16_t kRelayOptDtmf = 0x10;

const int kRowFreq[4] = {697, 770, 852, 941};
const int kColFreq[4] = {1209, 1336, 1477, 1633};
const uint8_t kKeyMap[16] = {1, 2, 3, 12, 4, 5, 6, 13, 7, 8, 9, 14, 10, 0, 11, 15};
const int16_t kDigitFreq[16][2] = {{941, 1336}, {697, 1209}, {697, 1336}, {697, 1477}, {770, 1209}, {770, 1336},
                                   {770, 1477}, {852, 1209}, {852, 1336}, {852, 1477}, {941, 1209}, {941, 1477},
                                   {697, 1633}, {770, 1633}, {852, 1633}, {941, 1633}};

int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

void Host(PTE_INST* p, uint16_t evt, std::initializer_list<uint16_t> words) {
  if (p->sink.host != nullptr) p->sink.host(p->sink.ctx, evt, words.begin(), static_cast<int>(words.size()));
}

void Codec(PTE_INST* p, uint16_t w0, uint16_t w1, uint16_t w2) {
  const uint16_t ev[3] = {w0, w1, w2};
  if (p->sink.codec != nullptr) p->sink.codec(p->sink.ctx, ev);
}

int16_t GainQ15(int levelDb) { return static_cast<int16_t>(hsfdB20(-levelDb, 32767)); }

int16_t Scale(int16_t amp, int16_t gain) { return static_cast<int16_t>((static_cast<int32_t>(amp) * gain) >> 15); }

bool Periodic(int waveform) { return waveform >= 1 && waveform <= 4; }

// Whether the tone primitives can make this component in this waveform.
bool CompOk(int waveform, int freq) {
  if (!Periodic(waveform) || freq == 0) return true;
  HSF_TONE t{};
  hsfToneReset(&t, freq, 0);
  return t.upsampFreq <= TONE_MAX_UPSAMP;
}

void ToneGen(int waveform, HSF_TONE* t, int16_t* out) {
  switch (waveform) {
    case 1:
    case 4: hsfToneGenSquare(t, out, PTE_BLOCK); break;
    case 2: hsfToneGenTriangle(t, out, PTE_BLOCK); break;
    case 3: hsfToneGenRamp(t, out, PTE_BLOCK); break;
    default: hsfToneGen(out, t, PTE_BLOCK); break;
  }
}

void SignalGen(PTE_GEN* g, const PTE_SEG& s, int16_t* out) {
  if ((s.ctrl & kSegOn) == 0) return;
  if ((s.ctrl & kSegMod) != 0) {
    int16_t carrier[PTE_BLOCK] = {};
    int16_t mod[PTE_BLOCK] = {};
    ToneGen(g->waveform, &g->osc[0], carrier);
    ToneGen(g->waveform, &g->osc[1], mod);
    for (int16_t& m : mod) m = static_cast<int16_t>(m / 4);
    int16_t am[PTE_BLOCK];
    toneAmplitudeMod(PTE_BLOCK, am, carrier, mod);
    for (int i = 0; i < PTE_BLOCK; ++i) out[i] = Sat16(out[i] + am[i]);
    return;
  }
  for (int k = 0; k < g->numComps; ++k) {
    if ((s.mask & (1U << k)) == 0) continue;
    if ((s.ctrl & kSegDecay) != 0) {
      g->osc[k].amp = static_cast<int16_t>((static_cast<int32_t>(g->osc[k].amp) * g->repeat) >> 16);
    }
    ToneGen(g->waveform, &g->osc[k], out);
  }
}

void Ramp(int16_t* buf, int32_t start, int32_t step) {
  int32_t f = start;
  for (int i = 0; i < PTE_BLOCK; ++i) {
    buf[i] = static_cast<int16_t>((static_cast<int32_t>(buf[i]) * std::clamp(f, 0, 32767)) >> 15);
    f += step;
  }
}

void Finish(PTE_INST* p, PTE_GEN* g) {
  Host(p, PTE_EVT_DONE, {0xFFFF, 0, 0});
  g->active = 0;
}

// One 5 ms block of a generator added to out.
void GenTones(PTE_INST* p, PTE_GEN* g, int16_t* out) {
  if (g->stopCount > 0 && --g->stopCount == 0) {
    Finish(p, g);
    return;
  }
  const PTE_SEG s = g->seg[g->cur];
  if ((s.ctrl & kSegOn) != 0 && g->elapsedMs == 0) g->fadeIn = 1;
  int16_t tail[PTE_BLOCK] = {};
  if (g->fadeOut != 0 && g->stopped == 0) {
    SignalGen(g, g->prev, tail);
    Ramp(tail, 32767, -kFadeStep);
    g->fadeOut = 0;
  }
  // A segment without a duration lasts until the generator is stopped, as a
  // held key's tone does (its endless bit cleared, its duration 0).
  if ((s.ctrl & kSegEndless) != 0 || s.durMs == 0) {
    g->elapsedMs = kBlockMs;
  } else {
    g->elapsedMs += kBlockMs;
    if (g->elapsedMs >= s.durMs) {
      if ((s.ctrl & kSegOn) != 0) {
        g->fadeOut = 1;
        g->prev = s;
      }
      if ((s.ctrl & kSegReport) != 0) Host(p, PTE_EVT_DONE, {p->tag, static_cast<uint16_t>(g->cur), s.ctrl});
      if ((s.ctrl & kSegLast) != 0) {
        g->stopped = 1;
      } else if ((s.ctrl & kSegRepeat) != 0) {
        if (g->repeat > 0) --g->repeat;
        g->cur = g->repeat != 0 ? static_cast<int16_t>(s.next) : static_cast<int16_t>((g->cur + 1) % PTE_MAX_SEGS);
      } else {
        g->cur = static_cast<int16_t>(s.next);
      }
      g->elapsedMs = 0;
    }
  }
  int16_t block[PTE_BLOCK] = {};
  SignalGen(g, s, block);
  if (g->stopped != 0) {
    Ramp(block, 32767, -kFadeStep);
  } else if (g->fadeIn != 0) {
    Ramp(block, 0, kFadeStep);
    g->fadeIn = 0;
  }
  for (int i = 0; i < PTE_BLOCK; ++i) out[i] = Sat16(static_cast<int32_t>(out[i]) + block[i] + tail[i]);
  if (g->repeat == 0) g->repeat = g->repeatReload;
  if (g->cur >= PTE_MAX_SEGS || g->cur < 0 || g->stopped != 0) Finish(p, g);
}

void CustomToneInit(PTE_GEN* g, const PTE_TONE_CMD& c, int level) {
  std::memset(g, 0, sizeof *g);
  g->gainQ15 = GainQ15(level);
  g->numComps = static_cast<int16_t>(std::min<int>(c.waveform & 0xFF, PTE_MAX_COMPS));
  g->waveform = static_cast<int16_t>((c.waveform >> 8) > 4 ? 0 : (c.waveform >> 8));
  g->replace = (c.gen & 4) != 0 ? 1 : 0;
  for (int k = 0; k < g->numComps; ++k) {
    g->freq[k] = c.comp[k].freq;
    g->baseAmp[k] = static_cast<int16_t>(std::min<int>(c.comp[k].amp, 32767));
    hsfToneReset(&g->osc[k], c.comp[k].freq, Scale(g->baseAmp[k], g->gainQ15));
  }
  g->numSegs = static_cast<int16_t>(std::min<int>(c.numSegs, PTE_MAX_SEGS));
  std::memcpy(g->seg, c.seg, sizeof g->seg);
  for (int s = 0; s < g->numSegs; ++s) {
    if ((g->seg[s].ctrl & kSegMod) != 0 && g->numComps > 1) {
      hsfToneReset(&g->osc[1], c.comp[1].freq, static_cast<int16_t>(std::min<int>(c.comp[1].amp, 32767)));
    }
  }
  g->repeat = g->repeatReload = c.repeat;
  g->stopCount = c.durMs != 0 ? (c.durMs + 4) / 5 + 1 : 0;
  g->prev = g->seg[0];
  g->active = 1;
}

int ToneGenCmd(PTE_INST* p, const PTE_TONE_CMD& c) {
  const int waveform = (c.waveform >> 8) > 4 ? 0 : (c.waveform >> 8);
  const int comps = std::min<int>(c.waveform & 0xFF, PTE_MAX_COMPS);
  for (int k = 0; k < comps; ++k) {
    if (!CompOk(waveform, c.comp[k].freq)) return 1;
  }
  int idx = c.gen >> 8;
  if (idx > 2) idx = 0;
  if ((c.gen & 2) != 0) p->ingRunning = 1;
  if ((c.gen & 1) != 0) p->egrRunning = 1;
  p->mode = static_cast<uint8_t>((p->mode & ~PTE_MODE_MASK) | PTE_MODE_TONE_GEN);
  if ((c.gen & 2) != 0) {
    PTE_GEN* g = &p->ing[idx];
    CustomToneInit(g, c, c.level >> 8);
    if ((p->relayOptions & kRelayOptDtmf) != 0 && g->numComps == 2) {
      const int digit = pteCheckDtmfDigits(c.comp[0].freq, c.comp[1].freq);
      if (digit < 16) {
        g->elapsedMs = 0;
        g->relayDur = g->relayRefresh = 0;
        g->relayVol = static_cast<uint8_t>(c.level >> 8);
        g->relayDigit = static_cast<uint8_t>(digit);
        g->relayState = PTE_RELAY_START;
        if ((g->seg[0].ctrl & kSegEndless) != 0) g->seg[g->cur].durMs = 0;
      }
    }
  }
  if ((c.gen & 1) != 0) CustomToneInit(&p->egr[idx], c, c.level & 0xFF);
  return 0;
}

void GenDtmfPkt(PTE_INST* p, PTE_GEN* g) {
  const uint16_t dv = static_cast<uint16_t>(g->relayDigit << 8 | g->relayVol);
  switch (g->relayState) {
    case PTE_RELAY_START:
      Codec(p, PTE_TONE_CLASS | PTE_TC_DTMF_ON, dv, 0);
      g->relayState = PTE_RELAY_RUN;
      break;
    case PTE_RELAY_RUN:
      if (p->config[0] != 0 && g->relayRefresh >= p->config[0]) {
        Codec(p, PTE_TONE_CLASS | PTE_TC_DTMF_ON, dv, g->relayDur);
        g->relayRefresh = static_cast<uint16_t>(g->relayRefresh - p->config[0]);
      }
      break;
    case PTE_RELAY_END:
      Codec(p, PTE_TONE_CLASS | PTE_TC_DTMF_OFF, dv, g->relayDur);
      g->active = 0;
      g->relayState = PTE_RELAY_OFF;
      Host(p, PTE_EVT_DONE, {0xFFFF, 0, 0});
      Codec(p, PTE_TONE_CLASS | PTE_TC_NONE, 0, 0);
      break;
    case PTE_RELAY_OFF: break;
  }
}

void BigressToneGen(PTE_INST* p, bool ingress, int16_t* frame, int n) {
  PTE_GEN* gens = ingress ? p->ing : p->egr;
  for (int b = 0; b + PTE_BLOCK <= n && (p->mode & PTE_MODE_MASK) == PTE_MODE_TONE_GEN; b += PTE_BLOCK) {
    int16_t* out = frame + b;
    bool replace = false;
    for (int i = 0; i < PTE_NUM_GENS; ++i) replace |= gens[i].active != 0 && gens[i].replace != 0;
    if (replace) std::memset(out, 0, PTE_BLOCK * sizeof *out);
    for (int i = 0; i < PTE_NUM_GENS; ++i) {
      PTE_GEN* g = &gens[i];
      if (g->active == 0) continue;
      if (ingress && g->relayState != PTE_RELAY_OFF) {
        g->elapsedMs += kBlockMs;
        const uint16_t d = g->seg[g->cur].durMs;
        if (d != 0 && g->elapsedMs >= d) g->relayState = PTE_RELAY_END;
        GenDtmfPkt(p, g);
        g->relayDur = static_cast<uint16_t>(g->relayDur + PTE_BLOCK);
        g->relayRefresh = static_cast<uint16_t>(g->relayRefresh + PTE_BLOCK);
      } else {
        GenTones(p, g, out);
      }
    }
  }
  bool any = false;
  for (int i = 0; i < PTE_NUM_GENS; ++i) any |= gens[i].active != 0;
  if (!any) {
    uint8_t& running = ingress ? p->ingRunning : p->egrRunning;
    const uint8_t other = ingress ? p->egrRunning : p->ingRunning;
    running = 0;
    if (other == 0 && (p->mode & PTE_MODE_MASK) == PTE_MODE_TONE_GEN) {
      p->mode = static_cast<uint8_t>(p->mode & ~PTE_MODE_MASK);
      if (ingress) {
        Codec(p, PTE_TONE_CLASS | PTE_TC_NONE, 0, 0);
      } else {
        p->mode |= PTE_MODE_NO_CODE_OWED;
      }
    }
  }
}

// ---- relay playout ------------------------------------------------------------

void ToneReset(PTE_PLAYOUT* r, int digit, int level) {
  if (level < 3) level = 3;
  hsfToneReset(&r->row, kDigitFreq[digit][0], static_cast<int16_t>(hsfdB20(-(level + 1), kDtmfRef)));
  hsfToneReset(&r->col, kDigitFreq[digit][1], static_cast<int16_t>(hsfdB20(-(level - 1), kDtmfRef)));
}

void GenShutdown(PTE_INST* p) {
  PTE_PLAYOUT& r = p->playout;
  r.idle = r.newEvent = 1;
  p->mode |= PTE_MODE_NO_CODE_OWED;
  r.timer = 0;
  r.count = r.readIdx = 0;
  p->relayOptions = p->relayStatus[0];
}

// One relay block; true once the playout has ended.
bool GenDtmf(PTE_INST* p, int16_t* out) {
  PTE_PLAYOUT& r = p->playout;
  std::memset(out, 0, PTE_BLOCK * sizeof *out);
  r.timer = std::max(0, r.timer - PTE_BLOCK);
  if (r.readIdx > r.count) {
    if (r.timer == 0) {
      Host(p, PTE_EVT_DONE, {0xFFFF, 0, 0});
      return true;
    }
    return false;
  }
  if (r.idle != 0) {
    if (r.timer != 0) return false;
    if (r.readIdx >= r.count) {
      ++r.readIdx;
      r.timer = kFinalSamples;
      return false;
    }
    const bool prevDigit = r.readIdx > 0 && r.queue[r.readIdx - 1] != PTE_RELAY_PAUSE;
    const uint8_t e = r.queue[r.readIdx++];
    if (e == PTE_RELAY_PAUSE) {
      r.timer = r.pause - (prevDigit ? r.gap : 0);
    } else {
      r.digit = e;
      ToneReset(&r, e, r.volume);
      Host(p, PTE_EVT_RELAY_DIGIT, {0, e});
      r.idle = 0;
      r.timer = r.minTone - PTE_BLOCK;
    }
    if (r.count > 2) {
      std::memmove(r.queue, r.queue + 1, static_cast<size_t>(r.count - 1));
      --r.count;
      --r.readIdx;
    }
    if (r.idle != 0) return false;
  }
  hsfToneGen(out, &r.row, PTE_BLOCK);
  hsfToneGen(out, &r.col, PTE_BLOCK);
  if (r.timer == 0 && (r.newEvent != 0 || r.readIdx < r.count)) {
    r.timer = r.gap + PTE_BLOCK;
    r.idle = 1;
    ++p->stats[PTE_STAT_RELAY_PLAYED];
  }
  return false;
}

void Append(PTE_INST* p, uint8_t digit) {
  PTE_PLAYOUT& r = p->playout;
  if (r.readIdx > r.count) r.count = r.readIdx = 0;
  if (r.count >= PTE_RELAY_QUEUE) {
    ++p->stats[PTE_STAT_RELAY_DROPPED];
    return;
  }
  r.queue[r.count++] = digit;
}

void EgressToneRelay(PTE_INST* p, const uint16_t pkt[6]) {
  PTE_PLAYOUT& r = p->playout;
  const uint8_t code = static_cast<uint8_t>(pkt[0] & 0xFF);
  const bool start = code == PTE_TC_DTMF_ON;
  const bool end = (code & 1) != 0;
  if (!start && !end) {
    // An MF tone (even code other than DTMF on): not a DTMF digit.
    ++p->stats[PTE_STAT_RELAY_DROPPED];
    return;
  }
  if ((p->mode & PTE_MODE_MASK) == PTE_MODE_TONE_GEN) {
    if (start) ++p->stats[PTE_STAT_RELAY_DROPPED];
    return;
  }
  if ((p->mode & PTE_MODE_MASK) == 0 && start) {
    p->mode = static_cast<uint8_t>(p->mode | PTE_MODE_RELAY_PLAYOUT);
    r.count = r.readIdx = 0;
    r.timer = 0;
    r.pause = p->config[4];
    r.minTone = p->config[6];
    r.gap = p->config[5];
    r.idle = r.newEvent = 1;
  }
  if (end) {
    if (r.newEvent == 0) {
      if (code == PTE_TC_DTMF_OFF) {
        r.newEvent = 1;
      } else if (r.count == 0 && r.idle == 0) {
        r.newEvent = 1;
      }
    }
  } else if ((p->mode & PTE_MODE_MASK) == PTE_MODE_RELAY_PLAYOUT) {
    const uint8_t digit = static_cast<uint8_t>((pkt[4] >> 8) & 0x0F);
    if (r.newEvent != 0) {
      if (r.count == 0) r.volume = static_cast<uint8_t>(pkt[4] & 0xFF);
      Append(p, digit);
      r.newEvent = 0;
    } else if (!(pkt[3] == r.lastId && r.count > 0 && r.queue[r.count - 1] == digit)) {
      Append(p, digit);
    }
  }
  r.lastId = pkt[3];
}

}  // namespace

int pteCheckDtmfDigits(int row, int col) {
  int ri = -1, ci = -1;
  for (int i = 0; i < 4; ++i) {
    if (kRowFreq[i] == row) ri = i;
    if (kColFreq[i] == col) ci = i;
  }
  if (ri < 0 || ci < 0) return 16;
  return kKeyMap[ri * 4 + ci];
}

void pteInit(PTE_INST* p) {
  const PTE_SINK sink = p->sink;
  std::memset(p, 0, sizeof *p);
  p->sink = sink;
  std::memcpy(p->config, kDefaultConfig, sizeof p->config);
  std::memcpy(p->relayStatus, kDefaultRelayStatus, sizeof p->relayStatus);
  p->relayOptions = 1;
  p->playout.idle = p->playout.newEvent = 1;
}

int pteIOctl(PTE_INST* p, uint16_t cmd, uint16_t op1, uint16_t op2, const void* data, int len) {
  switch (cmd) {
    case PTE_CMD_TONE_EXT: {
      // level, generator, waveform, 4 frequencies, 4 amplitudes, repeat,
      // duration, segment count, segments.
      uint16_t w[78] = {};
      if (data == nullptr || len < 30) return 1;
      std::memcpy(w, data, std::min<size_t>(sizeof w, static_cast<size_t>(len)));
      PTE_TONE_CMD c{};
      c.level = w[0];
      c.gen = w[1];
      c.waveform = w[2];
      for (int k = 0; k < PTE_MAX_COMPS; ++k) {
        c.comp[k].freq = w[3 + k];
        c.comp[k].amp = w[7 + k];
      }
      c.repeat = w[11];
      c.durMs = w[12];
      c.numSegs = w[13];
      if (c.numSegs > PTE_MAX_SEGS) return 1;
      std::memcpy(c.seg, &w[14], sizeof c.seg);
      return ToneGenCmd(p, c);
    }
    case PTE_CMD_TONE: {
      PTE_TONE_CMD c{};
      if (data == nullptr || len < 12) return 1;
      std::memcpy(&c, data, std::min<size_t>(sizeof c, static_cast<size_t>(len)));
      if (c.numSegs > PTE_MAX_SEGS) return 1;
      return ToneGenCmd(p, c);
    }
    case PTE_CMD_CONFIG:
      if (data == nullptr || len < static_cast<int>(sizeof p->config)) return 1;
      std::memcpy(p->config, data, sizeof p->config);
      return 0;
    case PTE_CMD_STOP: {
      const int idx = op2 > 2 ? 0 : op2;
      PTE_GEN* g = op1 != 0 ? &p->ing[idx] : &p->egr[idx];
      if (op1 != 0 && (g->relayState == PTE_RELAY_START || g->relayState == PTE_RELAY_RUN)) {
        g->relayState = PTE_RELAY_END;
      } else if (g->active != 0) {
        g->stopped = 1;
      }
      return 0;
    }
    case PTE_CMD_LEVEL: {
      const int16_t level = static_cast<int16_t>(op1);
      PTE_GEN* g = &p->egr[op2 > 2 ? 0 : op2];
      // A level in dB: positive values mean 0.
      g->gainQ15 = GainQ15(level > 0 ? 0 : -level);
      for (int k = 0; k < PTE_MAX_COMPS; ++k) g->osc[k].amp = Scale(g->baseAmp[k], g->gainQ15);
      return 0;
    }
    case PTE_CMD_TAG: p->tag = op1; return 0;
    case PTE_CMD_RELAY:
      if (op1 == 1) {
        p->mode |= PTE_MODE_RELAY_ENABLED;
        p->relayStatus[0] = p->relayOptions = op2;
      } else if ((p->mode & PTE_MODE_RELAY_ENABLED) != 0) {
        p->mode = static_cast<uint8_t>(p->mode & ~PTE_MODE_RELAY_ENABLED);
        p->relayOptions = 1;
      }
      return 0;
    case PTE_CMD_GET_CONFIG:
      if (p->sink.host != nullptr) p->sink.host(p->sink.ctx, PTE_EVT_CONFIG, p->config, 8);
      return 0;
    case PTE_CMD_SET_CONFIG_WORD:
      if ((op1 & 1) != 0 || op1 >= sizeof p->config) return 1;
      p->config[op1 / 2] = op2;
      return 0;
    case PTE_CMD_GET_STATS:
      if (p->sink.host != nullptr) p->sink.host(p->sink.ctx, PTE_EVT_STATS, p->stats, 4);
      return 0;
    case PTE_CMD_GET_RELAY_STATUS:
      if (p->sink.host != nullptr) p->sink.host(p->sink.ctx, PTE_EVT_RELAY_STATUS, p->relayStatus, 6);
      return 0;
    case PTE_CMD_RESET_STATS: std::memset(p->stats, 0, sizeof p->stats); return 0;
    default: return 2;
  }
}

void pteEgress(PTE_INST* p, const uint16_t (*pkts)[6], int numPkts, int16_t* frame, int n) {
  if (numPkts > 0 || (p->mode & PTE_MODE_MASK) == PTE_MODE_RELAY_PLAYOUT) {
    for (int i = 0; i < numPkts; ++i) EgressToneRelay(p, pkts[i]);
    if ((p->mode & PTE_MODE_MASK) == PTE_MODE_RELAY_PLAYOUT) {
      for (int b = 0; b + PTE_BLOCK <= n; b += PTE_BLOCK) {
        int16_t block[PTE_BLOCK];
        const bool done = GenDtmf(p, block);
        for (int i = 0; i < PTE_BLOCK; ++i) frame[b + i] = Sat16(static_cast<int32_t>(frame[b + i]) + block[i]);
        if (done) {
          p->mode = static_cast<uint8_t>(p->mode & ~PTE_MODE_MASK);
          GenShutdown(p);
          break;
        }
      }
    }
  }
  if ((p->mode & PTE_MODE_MASK) == PTE_MODE_TONE_GEN && p->egrRunning != 0) BigressToneGen(p, false, frame, n);
}

void pteIngress(PTE_INST* p, int16_t* frame, int n) {
  if ((p->mode & PTE_MODE_NO_CODE_OWED) != 0) {
    p->mode = static_cast<uint8_t>(p->mode & ~PTE_MODE_NO_CODE_OWED);
    Codec(p, PTE_TONE_CLASS | PTE_TC_NONE, 0, 0);
  }
  if (p->ingRunning != 0) BigressToneGen(p, true, frame, n);
}

// Tone commands, tone slots, programmed profiles, the ring-cadence thread
// and the tone and cadence events to user space.
#include <atomic>
#include <cstring>

#include "kvd/hdsp/hdsp.h"
#include "kvd/kvdcmd/kvdcmd.h"
#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/kvdprop/kvd_prop.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/stream/stream.h"
#include "kvd/tone/tone.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

#include "platform/kernel/kapi.h"

namespace kvd {
namespace {

constexpr uint16_t kGenEgress = 1;
constexpr uint16_t kGenIngress = 2;
constexpr uint16_t kGenReplace = 4;
constexpr int kToneCmdHeader = 4;

struct ToneSlot {
  uint8_t active;
  int32_t kind;
  int32_t level[2];
  int32_t volume;
};

// The tone command as sent: level and generator words, then the data.
struct ToneCmd {
  uint16_t level;
  uint16_t gen;
  TONE_GEN data;
};
static_assert(sizeof(ToneCmd) == kToneCmdHeader + sizeof(TONE_GEN));

TONE_PROFILE gTones[kNumTones];
RING_PROFILE gRings[kNumRings][kRingProfiles];
const TONE_PROFILE* gCountry = nullptr;  // the current country's eight, or none
bool gTablesLoaded = false;
ToneSlot gSlots[kNumStreams][kToneSlots];

CADENCE_REQ gCadenceReq;
BOS_SEM gCadenceSem = nullptr;   // "CDSEM": a request waits
BOS_SEM gCadenceBlk = nullptr;   // "CDBLK": the thread took a blocking request
BOS_TASK_ID gCadenceTask = 0;
std::atomic<bool> gCadenceExit{false};
std::atomic<bool> gCadenceBlocked{false};
struct completion gCadenceEnded;

void LoadTables() {
  if (gTablesLoaded) return;
  for (int t = 0; t < kNumTones; ++t) gTones[t] = toneBuiltIn(t);
  for (int r = 0; r < kNumRings; ++r) {
    for (int p = 0; p < kRingProfiles; ++p) gRings[r][p] = ringBuiltIn(r, p);
  }
  gTablesLoaded = true;
}

uint16_t StreamVhd(int stream) { return kvdProp.streams[stream].netVhd; }

uint16_t CmdLength(uint16_t numSegs) {
  const int steps = numSegs > kMaxToneSegs ? kMaxToneSegs : numSegs;
  return static_cast<uint16_t>((static_cast<int>(sizeof(ToneCmd)) - (kMaxToneSegs - steps) * 8) & ~3);
}

// Slot 3: slots 0 to 2 in turn, stopping at the first failure.
template <typename Send>
int ForSlots(int slot, Send send) {
  if (slot != kAllSlots) return send(slot);
  for (int s = 0; s < kToneSlots; ++s) {
    const int rc = send(s);
    if (rc != 0) return rc;
  }
  return 0;
}

bool AnySlotActive(int stream) {
  for (const ToneSlot& s : gSlots[stream]) {
    if (s.active != 0) return true;
  }
  return false;
}

void SetSlots(int stream, int slot, bool active, int power) {
  for (int s = 0; s < kToneSlots; ++s) {
    if (slot != kAllSlots && s != slot) continue;
    gSlots[stream][s].active = active ? 1 : 0;
    gSlots[stream][s].kind = 0;
    gSlots[stream][s].level[0] = gSlots[stream][s].level[1] = active ? power : 0;
  }
}

// A profile's segment count and cadence indexes, as the tone engine and the
// cadence thread follow them.
bool GenValid(const TONE_GEN& g) { return g.numSegs <= kMaxToneSegs; }

bool CadenceValid(const RING_PROFILE& r) {
  for (const CADENCE_STEP& s : r.step) {
    if (s.next >= kCadenceSteps) return false;
  }
  return true;
}

// ---- the cadence thread -------------------------------------------------------

void CadenceTask(BOS_TASK_ARG) {
  CADENCE_POS c{};
  for (;;) {
    const BOS_STATUS st =
        bosSemTimedTake(&gCadenceSem, c.running ? static_cast<unsigned long>(kCadenceTickMs) : BOS_WAIT_FOREVER);
    if (st == BOS_STATUS_ERR || gCadenceExit) break;
    if (st == BOS_STATUS_OK) cadenceStart(c, gCadenceReq);
    cadencePass(c);
    // A blocked requester goes on once its request has been taken.
    if (st == BOS_STATUS_OK && gCadenceBlocked.exchange(false)) bosSemGive(&gCadenceBlk);
  }
  if (gCadenceBlocked.exchange(false)) bosSemGive(&gCadenceBlk);
  complete(&gCadenceEnded);
}

}  // namespace

const TONE_PROFILE* toneProfile(int tone) {
  LoadTables();
  if (tone < 0 || tone >= kNumTones) return nullptr;
  if (tone < kNumCountryTones && gCountry != nullptr) return &gCountry[tone];
  return &gTones[tone];
}

const RING_PROFILE* ringProfile(int ring, int profile) {
  LoadTables();
  if (ring < 0 || ring >= kNumRings || profile < 0 || profile >= kRingProfiles) return nullptr;
  return &gRings[ring][profile];
}

void hdspToneInit() {
  LoadTables();
  const int country = kvdProp.country;
  gCountry = country >= 0 && country < kNumToneCountries ? &toneCountryBuiltIn(country, 0) : nullptr;
}

void hdspToneDeinit() { gCountry = nullptr; }

int hdspToneOn(uint16_t vhd, int tone, int level1, int level2, int slot, int dir, int flag, int duration) {
  const TONE_PROFILE* p = toneProfile(tone);
  if (p == nullptr) return -1;
  printk("HDSP: Custom tone %s, slot# %d, country %i\n", p->name != nullptr ? p->name : "", slot, kvdProp.country);
  ToneCmd cmd{};
  cmd.data = p->gen;
  const int att1 = level1 <= 0 ? -level1 : 0;
  const int att2 = level2 <= 0 ? -level2 : 0;
  cmd.level = static_cast<uint16_t>(att1 * 256 + att2);
  cmd.data.durMs = static_cast<uint16_t>(duration);
  if (tone >= kFirstDtmfTone && tone <= kLastDtmfTone) {
    cmd.data.seg[0].ctrl = static_cast<uint16_t>(cmd.data.seg[0].ctrl & ~kSegEndless);
    cmd.data.seg[0].durMs = static_cast<uint16_t>(duration);
  }
  uint16_t bits = 0;
  if (dir == kSigDirEgress || dir == kSigDirBoth) bits |= kGenEgress;
  if (dir == kSigDirIngress || dir == kSigDirBoth) bits |= kGenIngress;
  if (dir != kSigDirEgress && dir != kSigDirIngress && dir != kSigDirBoth) printk("hdspToneOn: direction %d is invalid\n", dir);
  if (flag != 0) bits |= kGenReplace;
  const uint16_t len = CmdLength(cmd.data.numSegs);
  return ForSlots(slot, [&](int s) {
    cmd.gen = static_cast<uint16_t>(bits + s * 256);
    return hdspSendCmdDataAsync(vhd, kCmdToneGen, HAPI_FORMAT_EXT, len, &cmd);
  });
}

int hdspToneOff(uint16_t vhd, int slot, int dir) {
  printk("HDSP: Tone off, slot# %d\n", slot);
  if (dir != kSigDirEgress && dir != kSigDirIngress && dir != kSigDirBoth) {
    printk("hdspToneOff: direction %d is invalid\n", dir);
    return -1;
  }
  return ForSlots(slot, [&](int s) {
    if (dir == kSigDirEgress || dir == kSigDirBoth) {
      const int rc = hdspSendCmdAsync(vhd, kCmdToneStop, HAPI_FORMAT_STD, 0, static_cast<uint16_t>(s));
      if (rc != 0) return rc;
    }
    if (dir == kSigDirIngress || dir == kSigDirBoth) {
      return hdspSendCmdAsync(vhd, kCmdToneStop, HAPI_FORMAT_STD, 1, static_cast<uint16_t>(s));
    }
    return 0;
  });
}

int hdspToneVol(uint16_t vhd, int slot, int level) {
  return ForSlots(slot, [&](int s) {
    return hdspSendCmdAsync(vhd, kCmdToneLevel, HAPI_FORMAT_STD, static_cast<uint16_t>(level), static_cast<uint16_t>(s));
  });
}

int genTone(int stream, int signal, int dir, int duration, int level1, int level2, int slot, int flag) {
  if (!streamIdValid(stream)) {
    printk("genTone: invalid stream id %d\n", stream);
    return -1;
  }
  if (duration == 0 || signal == KVDSIG_NOTONE) return stopTone(stream, slot, dir);
  const int tone = toneMapLookup(signal);
  if (tone < 0) {
    printk("genTone: tone not found %d sig\n", signal);
    return -1;
  }
  if (dir != kSigDirIngress) kvdcmd_setStreamEgrToneMode(stream, 1);
  if (slot < 0 || slot > kAllSlots) {
    printk("genTone: invalid slot number %d\n", slot);
    return -1;
  }
  const int dur = duration == -1 ? 0 : duration;
  if (hdspToneOn(StreamVhd(stream), tone, level1, level2, slot, dir, flag, dur) != 0) {
    printk("genTone: failed streamId %d\n", stream);
    return -1;
  }
  return 0;
}

int stopTone(int stream, int slot, int dir) {
  if (!streamIdValid(stream)) {
    printk("stopTone: invalid stream id %d\n", stream);
    return -1;
  }
  if (slot < 0 || slot > kAllSlots) {
    printk("stopTone: invalid slot number %d\n", slot);
    return -1;
  }
  hdspToneOff(StreamVhd(stream), slot, dir);
  SetSlots(stream, slot, false, 0);
  if (!AnySlotActive(stream) && dir != kSigDirIngress) kvdcmd_setStreamEgrToneMode(stream, 0);
  return 0;
}

int hdspctrl_toneVol(int stream, int level, int slot) {
  if (!streamIdValid(stream)) {
    printk("hdspctrl_toneVol: invalid stream id %d\n", stream);
    return -1;
  }
  if (slot < 0 || slot > kAllSlots) {
    printk("hdspctrl_toneVol: invalid slot number %d\n", slot);
    return -1;
  }
  if (hdspToneVol(StreamVhd(stream), slot, level) != 0) {
    printk("hdspctrl_toneVol: failed\n");
    return -1;
  }
  for (int s = 0; s < kToneSlots; ++s) {
    if (slot == kAllSlots || s == slot) gSlots[stream][s].volume = level;
  }
  return 0;
}

int addTone(int signal, const void* profile) {
  constexpr int kFirst = kSigFirstCustomTone;
  constexpr int kLast = kSigLastCustomTone;
  if (signal < kFirst || signal > kLast) {
    printk("addTone: tone index %d is out of range\n", signal);
    return -1;
  }
  TONE_GEN g;
  std::memcpy(&g, static_cast<const uint8_t*>(profile) + kToneProfileNameBytes, sizeof g);
  if (!GenValid(g)) {
    printk("addTone: segment count %d is out of range\n", g.numSegs);
    return -1;
  }
  LoadTables();
  gTones[kFirstCustomTone + signal - kFirst].gen = g;
  return 0;
}

int addRing(int signal, int profileIndex, const void* profile) {
  if (signal < KVDSIG_CUSTOM_RING1 || signal > KVDSIG_RING_LAST) {
    printk("addRing: ring index %d is out of range\n", signal);
    return -1;
  }
  if (profileIndex < 0 || profileIndex >= kRingProfiles) {
    printk("addRing: profileIndex %d is out of range\n", profileIndex);
    return -1;
  }
  RING_PROFILE r;
  std::memcpy(&r, profile, sizeof r);
  if (!GenValid(r.gen)) {
    printk("addRing: segment count %d is out of range\n", r.gen.numSegs);
    return -1;
  }
  if (!CadenceValid(r)) {
    printk("addRing: cadence step index is out of range\n");
    return -1;
  }
  LoadTables();
  gRings[signal - KVDSIG_CUSTOM_RING1][profileIndex] = r;
  return 0;
}

int setLaudRing(int stream, int signal, int duration, int slot, int power, int block) {
  if (!streamIdValid(stream)) {
    printk("setLaudRing: invalid stream id %d\n", stream);
    return -1;
  }
  if (signal != KVDSIG_RINGSTOP && duration != 0) {
    if (signal < KVDSIG_CUSTOM_RING1 || signal > KVDSIG_RING_LAST) {
      printk("setLaudRing: ring not found %d sig\n", signal);
      return -1;
    }
    gCadenceReq = CADENCE_REQ{duration, StreamVhd(stream), signal - KVDSIG_CUSTOM_RING1, slot, power, block};
    SetSlots(stream, slot, true, power);
    kvdcmd_setStreamEgrToneMode(stream, 1);
  } else {
    gCadenceReq = CADENCE_REQ{0, StreamVhd(stream), 0, slot, 0, block};
    SetSlots(stream, slot, false, 0);
    if (!AnySlotActive(stream)) kvdcmd_setStreamEgrToneMode(stream, 0);
  }
  if (block != 0) gCadenceBlocked = true;
  bosSemGive(&gCadenceSem);
  if (block != 0) bosSemTake(&gCadenceBlk);
  return 0;
}

int startRing(uint16_t vhd, int ring, int profile, int slot, int power) {
  const RING_PROFILE* r = ringProfile(ring, profile);
  if (r == nullptr) return 1;
  ToneCmd cmd{};
  cmd.data = r->gen;
  for (TONE_SEG& s : cmd.data.seg) s.ctrl |= kSegReport;
  cmd.level = static_cast<uint16_t>(power <= 0 ? -power : 0);
  cmd.gen = static_cast<uint16_t>(slot * 256 + kGenEgress + kGenReplace);
  return hdspSendCmdDataAsync(vhd, kCmdToneGen, HAPI_FORMAT_EXT, CmdLength(cmd.data.numSegs), &cmd) == 0 ? 1 : 0;
}

int stopRing(uint16_t vhd, int slot) {
  hdspSendCmdAsync(vhd, kCmdToneStop, HAPI_FORMAT_STD, 0, static_cast<uint16_t>(slot));
  int stream = -1;
  if (kvdcmd_vhdHdl2StreamId(vhd, &stream) == 0) ringEventHandler(stream, slot, 0, 0, static_cast<int>(kSigCadenceOff));
  return 1;
}

void ringEventHandler(int stream, int slot, int index, int state, int cadenceEvent) {
  uint32_t bits = 0;
  if (cadenceEvent != 0) {
    if ((cadenceEvent & kSigCadenceOn) != 0) {
      printk("Cadence ON\n");
      kvdcmd_setStreamEgrToneMode(stream, 1);
    }
    if ((cadenceEvent & kSigCadenceOff) != 0) {
      printk("Cadence OFF\n");
      kvdcmd_setStreamEgrToneMode(stream, 0);
    }
    bits = static_cast<uint32_t>(cadenceEvent) & (kSigCadenceOn | kSigCadenceOff);
  } else if ((state & 1) != 0) {
    printk("Tone ON\n");
    kvdcmd_setStreamEgrToneMode(stream, 1);
    bits = kSigToneOn;
  } else {
    printk("Tone OFF\n");
    kvdcmd_setStreamEgrToneMode(stream, 0);
    bits = kSigToneOff;
  }
  printk("slotNum = %i, index = %i, streamId = %i, state = %i cadence event = %i\n", slot, index, stream, state,
         cadenceEvent);
  kvdSignalQueue(bits, stream, static_cast<uint16_t>(slot), static_cast<uint16_t>(index));
}

void cadenceStart(CADENCE_POS& c, const CADENCE_REQ& req) {
  // Only one cadence runs: the one replaced is silenced, or its ring would
  // sound on.
  if (c.running && (c.req.vhd != req.vhd || c.req.slot != req.slot)) stopRing(c.req.vhd, c.req.slot);
  c.req = req;
  c.running = true;
  c.profile = 0;
  c.step = -1;  // the first pass enters step 0 of profile 0
  c.stepLeft = 0;
}

namespace {

void EnterStep(CADENCE_POS& c, int next, int16_t advance) {
  const uint16_t p = static_cast<uint16_t>(static_cast<uint16_t>(c.profile) + static_cast<uint16_t>(advance));
  if (p >= kRingProfiles) {
    printk("CadenceTask: Invalid ring profile index\n");
    c.profile = 0;
  } else {
    c.profile = p;
  }
  c.step = next;
  const CADENCE_STEP& s = gRings[c.req.ring][c.profile].step[c.step];
  c.stepLeft = static_cast<int32_t>(s.durMs);
  if (s.on != 0) {
    startRing(c.req.vhd, c.req.ring, c.profile, c.req.slot, c.req.power);
    int stream = -1;
    if (kvdcmd_vhdHdl2StreamId(c.req.vhd, &stream) == 0) {
      ringEventHandler(stream, c.req.slot, c.req.ring, 1, static_cast<int>(kSigCadenceOn));
    } else {
      printk("CadenceTask: unknown vhdHdl %d\n", c.req.vhd);
    }
  } else {
    stopRing(c.req.vhd, c.req.slot);
  }
}

}  // namespace

bool cadencePass(CADENCE_POS& c) {
  if (!c.running) return false;
  if (c.req.durMs > kCadenceTickMs) {
    // A step of d ms lasts d ms: it is left once its time has run out.
    if (c.stepLeft <= 0) {
      if (c.step < 0) {
        EnterStep(c, 0, 0);
      } else {
        const CADENCE_STEP& prev = gRings[c.req.ring][c.profile].step[c.step];
        EnterStep(c, prev.next, prev.advance);
      }
    }
    c.req.durMs -= kCadenceTickMs;
    c.stepLeft -= kCadenceTickMs;
    return true;
  }
  c.req.durMs = 0;
  stopRing(c.req.vhd, c.req.slot);
  c.running = false;
  return false;
}

int CadenceInit() {
  gCadenceReq = CADENCE_REQ{};
  gCadenceExit = false;
  gCadenceBlocked = false;
  init_completion(&gCadenceEnded);
  if (bosSemCreate("CDSEM", 0, 1, &gCadenceSem) != BOS_STATUS_OK ||
      bosSemCreate("CDBLK", 0, 1, &gCadenceBlk) != BOS_STATUS_OK) {
    printk("ERROR CadenceInit(): Error creating a semaphore\n");
    return 0;
  }
  if (bosTaskCreate("Cadence", 0, BOS_TASK_CLASS_LOWEST, CadenceTask, nullptr, &gCadenceTask) != BOS_STATUS_OK) {
    printk("ERROR CadenceInit(): Error creating task\n");
    gCadenceTask = 0;
  }
  return 0;
}

void CadenceShutdown() {
  gCadenceExit = true;
  if (gCadenceTask != 0) {
    if (bosTaskDestroy(&gCadenceTask) != BOS_STATUS_OK) printk("CadenceShutdown: Error deleting task\n");
    // The thread leaves through its failed take; it is gone before the
    // semaphores are.
    wait_for_completion(&gCadenceEnded);
  }
  if (gCadenceSem != nullptr && bosSemDestroy(&gCadenceSem) != BOS_STATUS_OK) {
    printk("CadenceShutdown: Error deleting semaphore\n");
  }
  if (gCadenceBlk != nullptr && bosSemDestroy(&gCadenceBlk) != BOS_STATUS_OK) {
    printk("CadenceShutdown: Error deleting semaphore\n");
  }
  gCadenceTask = 0;
}

void toneInstallOps() {
  gTablesLoaded = false;
  LoadTables();
  kvdToneOps.cadenceInit = CadenceInit;
  kvdToneOps.cadenceShutdown = CadenceShutdown;
  kvdToneOps.addRing = addRing;
  kvdToneOps.addTone = [](int tone, const void* rec) { return addTone(tone, rec); };
  kvdToneOps.toneInit = hdspToneInit;
  kvdToneOps.genTone = genTone;
  kvdToneOps.stopTone = stopTone;
  kvdToneOps.setLaudRing = setLaudRing;
  kvdToneOps.toneVol = hdspctrl_toneVol;
  kvdToneOps.ringCadenceActive = [](int stream, int slot) {
    if (!streamIdValid(stream)) return 0;
    if (slot == kAllSlots) return AnySlotActive(stream) ? 1 : 0;
    return slot >= 0 && slot < kToneSlots && gSlots[stream][slot].active != 0 ? 1 : 0;
  };
  kvdToneOps.ringEvent = ringEventHandler;
  kvdToneOps.streamEgrToneActive = [](int stream) { return streamIdValid(stream) && AnySlotActive(stream) ? 1 : 0; };
}

}  // namespace kvd

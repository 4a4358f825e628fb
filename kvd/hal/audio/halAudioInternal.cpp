// The internal codec front end (DSP register writes) and hi-fi playback
// through the DSP's area-5 FIFO.
#include "kvd/hal/audio/halAudioInternal.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/audioclock/halAudioClock.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/hal/audio/halAudioPower.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kapi.h"

using namespace plat::dsp;

// Codec settings are kept as shadow copies of two DSP registers, changed under a mutex and then
// written to the DSP whole, while microphone mute is a bit in shared memory. Playback takes 16-bit
// mono samples, scales them when a digital gain below 0 dB applies, and pushes them into a ring in
// shared memory, telling the DSP by command how many were added. A semaphore given by halHifiSync
// paces the pushes. Init has to come before the other operations, since it creates the mutex and
// the semaphore and loads the shadows.
int gHalAudioAlsaDigitalDbEarSpkr = 0;
int gHalAudioAlsaDigitalDbAuxSpkr = 0;

// Entry k is 65536 * 10^(-k/20), so entry 6 holds 32846. Entry 0 holds 0 because 65536 does not
// fit in 16 bits; the write path does no scaling at 0 dB and so does not read it.
const uint16_t q16GainMap[64] = {
    0,    58409, 52057, 46396, 41350, 36854, 32846, 29274, 26090, 23253, 20724, 18471, 16462, 14672, 13076, 11654,
    10387, 9257, 8250, 7353,  6554,  5841,  5206,  4640,  4135,  3685,  3285,  2927,  2609,  2325,  2072,  1847,
    1646, 1467,  1308, 1165,  1039,  926,   825,   735,   655,   584,   521,   464,   414,   369,   328,   293,
    261,  233,   207,  185,   165,   147,   131,   117,   104,   93,    83,    74,    66,    58,    52,    46};

const HAL_AUDIO_FNCS halAudioInternalFncs = {
    halAudioInternalIsr,
    halAudioInternalInit,
    halAudioInternalExit,
    halAudioInternalEnable,
    halAudioInternalGainSetAnalogHardware,
    halAudioInternalGainSetDigitalHardware,
    halAudioInternalMicSel,
    halAudioInternalWrite,
    halAudioInternalRead,
    halAudioGetMode,
    halAudioInternalSelectMode,
    halAudioInternalGetCapabilities,
    halAudioInternalGetFrequencies,
    halAudioSelectPower,
    halAudioQueryPower,
};

void halAudioInternalIsr() {
  // The clock ticks on every call, even before the framework has started; only the frame
  // processing below waits for that.
  halAudioClockTick();
  // The DSP runs frames from its start; the framework takes them once it
  // has started.
  if (!(KNL_gGlobals.flags & KNL_FLAG_STARTED)) return;
  lhapiProcessEntrySync();
}

namespace {

struct GainEntry {
  int db;
  uint16_t value;
};
// A gain is set by finding its exact dB in entries and writing the paired value into the 4-bit
// field at shift. minDb and maxDb leave out the mute entries.
struct GainMap {
  const GainEntry* entries;
  size_t count;
  unsigned shift;  // of the block's 4-bit field in audatt
  int minDb, maxDb;
};

constexpr GainEntry kMicMap[] = {{6, 0},  {9, 1},  {12, 2}, {15, 3}, {18, 4},
                                 {21, 5}, {24, 6}, {27, 7}, {30, 8}, {33, 9}};
constexpr GainEntry kEarMap[] = {{-1001, 11}, {-1000, 10}, {-21, 0}, {-18, 1}, {-15, 2}, {-12, 3},
                                 {-9, 4},     {-6, 5},     {-3, 6},  {0, 7},   {3, 8},   {6, 9}};
constexpr GainEntry kAuxMap[] = {{-1001, 12}, {-1000, 8}, {-15, 0}, {-12, 1}, {-9, 2},
                                 {-6, 3},     {-3, 4},    {0, 5},   {3, 6},   {6, 7}};
constexpr GainEntry kSideMap[] = {{-1001, 0}, {-1000, 0}, {-24, 1}, {-21, 2}, {-18, 3}, {-15, 4},
                                  {-12, 5},   {-9, 6},    {-6, 7},  {-3, 8},  {0, 9}};

// Indexed by block number, so the order matters. The first two blocks share the field at shift 0:
// a gain set on either changes both. The fields at shifts 0, 4, 8 and 12 fill the 16-bit register
// without overlap.
constexpr GainMap kMaps[HAL_AUDIO_NUM_BLOCKS] = {
    {kMicMap, std::size(kMicMap), 0, 6, 33},   {kMicMap, std::size(kMicMap), 0, 6, 33},
    {kEarMap, std::size(kEarMap), 8, -21, 6},  {kAuxMap, std::size(kAuxMap), 4, -15, 6},
    {kSideMap, std::size(kSideMap), 12, -24, 0}};

constexpr uint16_t kAudioRegMute = kAudioRegMicMuted;
// Fields 0 to 7 of kAuxMap are the real gains, -15 to 6 dB; 8 and 12 belong to the -1000 and -1001
// entries.
constexpr unsigned kAuxMutedAbove = 7;

BOS_MUTEX gHalAudioRegsProtect = nullptr;
struct {
  uint16_t amcr;
  uint16_t audatt;
} gHalAudioRegs;
proc_dir_entry* gProc = nullptr;

// Hi-fi FIFO state.
BOS_SEM syncCount = nullptr;
unsigned write_index = 0;

int DspWrite(uint16_t addr, uint16_t v) { return sharedDspWrite(addr, v); }

int DspCmd(uint16_t header, uint16_t op1, uint16_t op2) {
  return in_softirq() ? sharedDspQueueCmdBH(header, op1, op2) : sharedDspQueueCmd(header, op1, op2);
}

// Bits in clear go first, so a bit named in both ends up set. Interrupts are off so that a handler
// on this CPU cannot change the word between the read and the write. Without shared memory it does
// nothing.
void SetAudioRegBits(uint16_t set, uint16_t clear) {
  if (gShared == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  ShmPut16(gShared, kCtlAudioReg, static_cast<uint16_t>((ShmGet16(gShared, kCtlAudioReg) & ~clear) | set));
  local_irq_restore(flags);
}

void HostRegUpdate(uint32_t reg, uint32_t set, uint32_t clear) {
  unsigned long flags;
  local_irq_save(flags);
  RegWrite32(reg, (RegRead32(reg) & ~clear) | set);
  local_irq_restore(flags);
}

constexpr uint32_t kPdBit11 = 1U << 11;
constexpr uint32_t kPdBits12_13 = 3U << 12;
constexpr uint32_t kPdBits11_13 = 7U << 11;
constexpr uint32_t kHoldBit17 = 1U << 17;

// The first pass looks for a real gain, the second also accepts the mute entries. A field found in
// neither gives 0.
int DbOfField(const GainMap& m, unsigned field) {
  for (size_t i = 0; i < m.count; ++i)
    if (m.entries[i].value == field && m.entries[i].db > HAL_AUDIO_DB_MUTE) return m.entries[i].db;
  for (size_t i = 0; i < m.count; ++i)
    if (m.entries[i].value == field) return m.entries[i].db;
  return 0;
}

int PrintBuffer(char* p, int room, size_t off) {
  int n = 0;
  for (size_t i = 0; i < 2 * kHalfWords && n < room; ++i) {
    int w = std::snprintf(p + n, static_cast<size_t>(room - n), " %hd",
                          static_cast<short>(ShmGet16(gShared, off + 2 * i)));
    // snprintf returns the length it wanted to write, so the sum is cut to room to keep n inside
    // the page.
    n = w < 0 ? n : std::min(room, n + w);
    if (i % 16 == 15 && n < room) n += std::snprintf(p + n, static_cast<size_t>(room - n), "\n") > 0 ? 1 : 0;
  }
  return n;
}

int ReadProc(char* page, char** start, off_t off, int count, int* eof, void* data) {
  (void)start;
  (void)off;
  (void)data;
  *eof = 1;
  if (gShared == nullptr || count <= 0) return 0;
  int n = 0;
  // Appends one line and cuts n to count. Once the page is full, later lines are dropped.
  auto line = [&](const char* fmt, unsigned v) {
    if (n >= count) return;
    int w = std::snprintf(page + n, static_cast<size_t>(count - n), fmt, v);
    n = w < 0 ? n : std::min(count, n + w);
  };
  line("audioIsrCount = %hd\n", ShmGet16(gShared, kCtlAudioIsrCount));
  line("audioReg      = 0x%x\n", ShmGet16(gShared, kCtlAudioReg));
  line("bufferIndex   = %hd\n", ShmGet16(gShared, kCtlBufferIndex));
  line("amcr          = 0x%hx\n", gHalAudioRegs.amcr);
  line("audatt        = 0x%hx\n", gHalAudioRegs.audatt);
  line("audio ingress double buffer:\n", 0);
  if (n < count) n += PrintBuffer(page + n, count - n, kCtlIngress);
  line("audio egress double buffer:\n", 0);
  if (n < count) n += PrintBuffer(page + n, count - n, kCtlEgress);
  return std::min(n, count);
}

// Copies n samples from user space into the ring at write_index.
int PushFifo(const char* user, int bytes) {
  char* area = static_cast<char*>(SHAREDMEM_GetSharedMemPtr(static_cast<int>(kHifiArea)));
  // The modulo keeps the index read from shared memory inside the ring before the room is worked
  // out. With equal indexes the ring is empty and room is kHifiRingSamples - 1.
  const unsigned read = ShmGet16(area, kHifiReadIndex) % kHifiRingSamples;
  // One slot stays empty, so a full ring never looks empty.
  const unsigned room = (read + kHifiRingSamples - write_index - 1) % kHifiRingSamples;
  // bytes / 2 drops an odd last byte. A full ring gives n = 0: nothing is copied, no command goes
  // out and the result is 0, which the caller takes as "wait for the next sync".
  const unsigned n = std::min<unsigned>(room, static_cast<unsigned>(bytes / 2));
  int16_t chunk[256];
  for (unsigned done = 0; done < n;) {
    unsigned k = std::min<unsigned>(n - done, static_cast<unsigned>(std::size(chunk)));
    if (copy_from_user(chunk, user + 2 * static_cast<size_t>(done), 2UL * k) != 0) return -1;
    for (unsigned i = 0; i < k; ++i) {
      ShmPut16(area, kHifiRing + 2 * static_cast<size_t>(write_index), static_cast<uint16_t>(chunk[i]));
      write_index = (write_index + 1) % kHifiRingSamples;
    }
    done += k;
  }
  // Sent after the last sample is stored, so that the DSP is not told of samples still to be
  // written. The count is in samples, the return value in bytes.
  if (n > 0 && DspCmd(kCmdHifiFilled, static_cast<uint16_t>(n), 0) != 0) return -1;
  return static_cast<int>(2 * n);
}

}  // namespace

int halAudioInternalInit(const void* param) {
  (void)param;
  gHalAudioAlsaDigitalDbEarSpkr = 0;
  gHalAudioAlsaDigitalDbAuxSpkr = 0;
  dspConfigVoiceFilters(dspDacFilterCoeffs, dspAdcFilterCoeffs);
  if (bosMutexCreate("hal", &gHalAudioRegsProtect) != BOS_STATUS_OK) {
    printk("<3>hal: Failed to create mutex\n");
    return -1;
  }
  DspWrite(HAL_REG_APOWER, HAL_APOWER_LEVEL2);
  DspWrite(HAL_REG_E543, 0);
  DspWrite(HAL_REG_AUDATT, HAL_AUDATT_INIT);
  DspWrite(HAL_REG_AMCR, 0);
  // The shadows must match what was just written, because later changes are computed from them.
  // 0x0A80 means field 0 for the microphones (6 dB), 8 for the aux speaker and 10 for the earpiece
  // (both -1000 entries), and 0 for the side block.
  gHalAudioRegs.amcr = 0;
  gHalAudioRegs.audatt = HAL_AUDATT_INIT;
  gProc = create_proc_read_entry("audioInternal", 0, nullptr, ReadProc, nullptr);
  return halHifiInit();
}

// Handles are nulled once released, so a second call finds nothing left to free.
int halAudioInternalExit() {
  if (gProc != nullptr) remove_proc_entry("audioInternal", nullptr);
  gProc = nullptr;
  halHifiCleanup();
  if (gHalAudioRegsProtect != nullptr) bosMutexDestroy(&gHalAudioRegsProtect);
  gHalAudioRegsProtect = nullptr;
  return 0;
}

int halAudioInternalEnable(int level) {
  if (bosMutexAcquire(&gHalAudioRegsProtect) != BOS_STATUS_OK) return -1;
  if (level == 0)
    gHalAudioRegs.amcr = static_cast<uint16_t>(gHalAudioRegs.amcr & ~HAL_AMCR_CODEC);
  else
    gHalAudioRegs.amcr = static_cast<uint16_t>(gHalAudioRegs.amcr | HAL_AMCR_CODEC);
  // A copy is taken under the mutex so that the DSP write can happen after the release.
  const uint16_t amcr = gHalAudioRegs.amcr;
  bosMutexRelease(&gHalAudioRegsProtect);
  DspWrite(HAL_REG_AMCR, amcr);
  if (level == 0) {
    HostRegUpdate(HAL_REG_ANALOG_PD, kPdBits11_13, 0);
    DspWrite(HAL_REG_APOWER, HAL_APOWER_OFF);
  } else if (level == 1) {
    // Level 1 ends with bit 11 clear and bits 12 and 13 set, whichever level was in force before.
    HostRegUpdate(HAL_REG_ANALOG_PD, 0, kPdBit11);
    HostRegUpdate(HAL_REG_ANALOG_PD, kPdBits12_13, 0);
    DspWrite(HAL_REG_APOWER, HAL_APOWER_LEVEL1);
  } else {
    HostRegUpdate(HAL_REG_POWER_HOLD, kHoldBit17, 0);
    HostRegUpdate(HAL_REG_ANALOG_PD, 0, kPdBits11_13);
    DspWrite(HAL_REG_APOWER, HAL_APOWER_LEVEL2);
  }
  return 0;
}

// Only listed gains are accepted, with no rounding: 10 dB on a microphone returns -2, as its map
// goes from 9 to 12. A bad block returns -1.
int halAudioInternalGainSetAnalogHardware(int block, int db) {
  if (block < 0 || block >= HAL_AUDIO_NUM_BLOCKS) return -1;
  const GainMap& m = kMaps[block];
  const bool mic = block == HAL_AUDIO_BLOCK_MIC0 || block == HAL_AUDIO_BLOCK_MIC1;
  const GainEntry* e = std::find_if(m.entries, m.entries + m.count, [db](const GainEntry& g) { return g.db == db; });
  if (e == m.entries + m.count) {
    // kMicMap has no mute entry, so a microphone is muted through the shared audio word. Its gain
    // field in audatt stays as it was.
    if (mic && (db == HAL_AUDIO_DB_MUTE || db == HAL_AUDIO_DB_MUTE2)) {
      SetAudioRegBits(kAudioRegMute, 0);
      return 0;
    }
    return -2;
  }
  if (bosMutexAcquire(&gHalAudioRegsProtect) != BOS_STATUS_OK) return -1;
  const uint16_t old = gHalAudioRegs.audatt;
  // Only this block's four bits change. Earpiece 0 dB is value 7 at shift 8, so 0x0A80 becomes
  // 0x0780.
  const auto now = static_cast<uint16_t>((old & ~(0xFU << m.shift)) | (e->value << m.shift));
  gHalAudioRegs.audatt = now;
  bosMutexRelease(&gHalAudioRegsProtect);
  int rc = now != old ? DspWrite(HAL_REG_AUDATT, now) : 0;
  // Setting a listed microphone gain also ends a mute, even when the gain field did not change.
  if (mic) SetAudioRegBits(0, kAudioRegMute);
  return rc;
}

// Outside HAL_AUDIO_MODE_HIFI the call returns 0 and stores nothing. An out-of-range gain is
// stored clamped although an error is returned: 5 stores 0 and gives -1, -70 stores -63 and gives
// -2. The clamp keeps -db a valid index into q16GainMap.
int halAudioInternalGainSetDigitalHardware(int block, int db) {
  if (halAudioGetMode() != HAL_AUDIO_MODE_HIFI) return 0;
  int rc = 0;
  if (db > 0) {
    db = 0;
    rc = -1;
  } else if (db < -63) {
    db = -63;
    rc = -2;
  }
  if (block == HAL_AUDIO_BLOCK_EARPIECE) gHalAudioAlsaDigitalDbEarSpkr = db;
  if (block == HAL_AUDIO_BLOCK_AUXSPKR) gHalAudioAlsaDigitalDbAuxSpkr = db;
  return rc;
}

int halAudioInternalMicSel(int n) {
  if (n != 0 && n != 1) return -1;
  if (bosMutexAcquire(&gHalAudioRegsProtect) != BOS_STATUS_OK) return -1;
  gHalAudioRegs.amcr = static_cast<uint16_t>(n ? gHalAudioRegs.amcr | HAL_AMCR_MIC2 : gHalAudioRegs.amcr & ~HAL_AMCR_MIC2);
  const uint16_t amcr = gHalAudioRegs.amcr;
  bosMutexRelease(&gHalAudioRegsProtect);
  return DspWrite(HAL_REG_AMCR, amcr);
}

int halAudioInternalWrite(int bytes, int channels, void* buffer, HAL_AUDIO_DONE_CB cb) {
  if (channels != 1 || bytes < 0) return -1;
  // The aux speaker's gain applies when its field holds a real gain, otherwise the earpiece's.
  // After init the aux field is 8, so the earpiece gain is used.
  const unsigned auxField = (gHalAudioRegs.audatt >> kMaps[HAL_AUDIO_BLOCK_AUXSPKR].shift) & 0xFU;
  const int db = auxField <= kAuxMutedAbove ? gHalAudioAlsaDigitalDbAuxSpkr : gHalAudioAlsaDigitalDbEarSpkr;
  int written;
  if (db < 0) {
    // The caller's samples are scaled into a copy.
    std::vector<int16_t> scaled(static_cast<size_t>(bytes) / 2);
    if (copy_from_user(scaled.data(), buffer, scaled.size() * 2) != 0) return -1;
    const uint32_t f = q16GainMap[-db];
    // At -6 dB a sample of 10000 becomes (10000 * 32846) >> 16 = 5011. The largest product, 32768
    // * 58409, still fits in 32 bits.
    for (int16_t& v : scaled) v = static_cast<int16_t>((static_cast<int32_t>(v) * static_cast<int32_t>(f)) >> 16);
    written = halHifiAudioWrite(scaled.data(), static_cast<int>(scaled.size() * 2));
  } else {
    written = halHifiAudioWrite(buffer, bytes);
  }
  if (written != bytes) printk("halAudioInternalWrite totalBytes:0x%x bytes:0x%x\n", bytes, written);
  // The callback runs before this function returns and gets samples, not bytes; a failed write
  // reports 0. The return value is 0 for a short write too, so the callback's count is what tells
  // the caller.
  if (cb != nullptr) cb(written > 0 ? written / 2 : 0, buffer);
  return 0;
}

int halAudioInternalRead(int count, int channels, void* buffer, HAL_AUDIO_DONE_CB cb) {
  (void)channels;
  printk("halAudioInternalRead not quite supported\n");
  if (cb != nullptr) cb(count, buffer);
  return 0;
}

// An unknown mode gives -1 and a hi-fi mode at a rate other than kHifiRate gives -2, both leaving
// the mode unchanged. The frequency is ignored for the other modes.
int halAudioInternalSelectMode(int mode, int frequency) {
  switch (mode) {
    case HAL_AUDIO_MODE_NONE:
    case HAL_AUDIO_MODE_VOICE:
      break;
    case HAL_AUDIO_MODE_HIFI:
    case HAL_AUDIO_MODE_HIFI2:
      if (frequency != static_cast<int>(kHifiRate)) return -2;
      break;
    default:
      return -1;
  }
  return halAudioSetMode(mode);
}

int halAudioInternalGetCapabilities(int block, HAL_AUDIO_CAPABILITIES* rec) {
  if (block < 0 || block >= HAL_AUDIO_NUM_BLOCKS) return -1;
  const GainMap& m = kMaps[block];
  *rec = HAL_AUDIO_CAPABILITIES{};
  // Decoded from the shadow, not read from the DSP. A muted block reports its mute entry, which
  // lies below analogMin.
  rec->analogCurrent = DbOfField(m, (gHalAudioRegs.audatt >> m.shift) & 0xFU);
  rec->analogMin = m.minDb;
  rec->analogMax = m.maxDb;
  rec->analogStep = 3;
  if (block == HAL_AUDIO_BLOCK_EARPIECE || block == HAL_AUDIO_BLOCK_AUXSPKR) {
    rec->digitalCurrent = block == HAL_AUDIO_BLOCK_EARPIECE ? gHalAudioAlsaDigitalDbEarSpkr : gHalAudioAlsaDigitalDbAuxSpkr;
    rec->digitalMin = -63;
  }
  rec->digitalStep = 1;
  return 0;
}

// A mode without an entry here still returns 0, with count left at 0.
int halAudioInternalGetFrequencies(int mode, HAL_AUDIO_FREQUENCIES* rec) {
  *rec = HAL_AUDIO_FREQUENCIES{};
  if (mode == HAL_AUDIO_MODE_VOICE) {
    rec->count = 1;
    rec->freq[0] = 8000;
  } else if (mode == HAL_AUDIO_MODE_HIFI || mode == HAL_AUDIO_MODE_HIFI2) {
    rec->count = 1;
    rec->freq[0] = static_cast<int>(kHifiRate);
  }
  return 0;
}

void halAudioInternalRegs(uint16_t* amcr, uint16_t* audatt) {
  *amcr = gHalAudioRegs.amcr;
  *audatt = gHalAudioRegs.audatt;
}

// ---- hi-fi ---------------------------------------------------------------------

int halHifiInit() {
  write_index = 0;
  // The count starts at 0, so the first push waits for a halHifiSync.
  if (bosSemCreate("hifi", 0, HAL_HIFI_SYNC_MAX, &syncCount) != BOS_STATUS_OK) return -1;
  return 0;
}

void halHifiCleanup() {
  if (syncCount != nullptr) bosSemDestroy(&syncCount);
  syncCount = nullptr;
}

// One give allows one push by the writer, however many samples that push finds room for.
void halHifiSync() {
  if (syncCount != nullptr) bosSemGive(&syncCount);
}

// Counts left from earlier playback are dropped, so a new start does not push on old syncs, and
// writing begins again at the start of the ring.
int halHifiReset() {
  int rc = DspCmd(kCmdHifiStop, 0, 0);
  if (syncCount != nullptr) bosSemReset(&syncCount);
  write_index = 0;
  return rc;
}

int halHifiAudioWrite(const void* userBuffer, int bytes) {
  if (gShared == nullptr || syncCount == nullptr || bytes < 0) return -1;
  const char* user = static_cast<const char*>(userBuffer);
  // When the DSP reports that playback is not running, the ring state is reset before the start
  // command, so the first samples go to index 0.
  if (ShmGet16(SHAREDMEM_GetSharedMemPtr(0), kHifiRunning) == 0) {
    halHifiReset();
    if (DspCmd(kCmdHifiStart, kHifiChunk, 0) != 0) return -1;
  }
  int taken = 0;
  // Whole samples only: an odd last byte is not taken.
  while (bytes - taken >= 2) {
    // Each pass needs its own sync. If none comes within HAL_HIFI_WAIT_MS, playback is stopped and
    // the result is -1, even if earlier passes took bytes.
    if (bosSemTimedTake(&syncCount, HAL_HIFI_WAIT_MS) != BOS_STATUS_OK) {
      printk("Timed out or interrupted\n");
      DspCmd(kCmdHifiStop, 0, 0);
      return -1;
    }
    int n = PushFifo(user + taken, bytes - taken);
    // A failed push also stops playback, but here the bytes taken by earlier passes are returned.
    if (n < 0) {
      DspCmd(kCmdHifiStop, 0, 0);
      return taken;
    }
    taken += n;
  }
  return taken;
}

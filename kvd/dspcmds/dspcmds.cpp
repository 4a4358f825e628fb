#include "kvd/dspcmds/dspcmds.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/kernel/kapi.h"

using namespace plat::dsp;

void* gShared = nullptr;
void* gShared_ecan = nullptr;
void* gCmdq = nullptr;
unsigned int systemConfig = 0;
int firmwareVersion = -1;
int halPolyActive = 0;

const int16_t dspDacFilterCoeffs[35] = {4096, 24618, 7297, 4096, 29488, 8192, 16402, 7950, 8192, 28841, 10240, 17340,
                                        0,    10240, 0,    2944, 1760,  6720, 2944,  29215, 1024, 31574, 6332,  1024,
                                        30261, 2048, 29508, 6510, 2048, 29758, 240, 0, 6919, 0, 28830};
const int16_t dspAdcFilterCoeffs[35] = {368,  220,   0,     368,  0,     1024, 31574, 6332, 1024, 30261, 2560, 28911,
                                        6510, 2560,  29758, 1024, 31138, 6720, 1024,  29215, 512, 0,    6919, 0,
                                        28830, 2174, 28442, 7162, 2174, 29596, 2048, 28672, 7829, 2048, 28952};
const int16_t bs_qmf40_half[20] = {56,  24,   -101, -98,   127,  226,  -93,   -398,  -48,  574,
                                   344, -687, -838, 628,   1590, -208, -2811, -1178, 6068, 13206};

namespace {

constexpr uint16_t kTrapAddr[7] = {0x015D, 0xF918, 0xFD13, 0xF5AC, 0xF9D9, 0xFA70, 0xF9B2};
constexpr uint16_t kTrapData[7][2] = {{0x4180, 0xB800}, {0x4180, 0xF925}, {0x4180, 0xBEC1}, {0x4180, 0xBEFF},
                                      {0x4180, 0xBF08}, {0x4180, 0xBF0E}, {0x0801, 0x3F07}};
constexpr auto kBootPause = std::chrono::microseconds(100);
// The softirq path re-rings after this many polls, and gives up after
// this many rings.
constexpr long kBhPollsPerRing = 500000;
constexpr int kBhRings = 8;

BOS_MUTEX dspCmdLock = nullptr;
BOS_SEM dspCmdWaitForAck = nullptr;
DSP_POLY_CALLBACK poly_isr_callback = nullptr;
DSP_EVENT_HANDLER audioFrameHandler = nullptr;
DSP_EVENT_HANDLER hifiSyncHandler = nullptr;
proc_dir_entry* dspProc = nullptr;
const VC_HOST_CALLBACKS* gVideoHostCallbacks = nullptr;
unsigned long gWavetablePhys = 0;

// The co-processor's driver takes the callbacks once; the first word
// tells it they are there.
void InstallVideoCallbacks() {
  if (gVideoHostCallbacks == nullptr) return;
  if (__atomic_load_n(&vc_hostg.installed, __ATOMIC_ACQUIRE) == 0) vc_hostg.callbacks = *gVideoHostCallbacks;
  __atomic_store_n(&vc_hostg.installed, uintptr_t{1}, __ATOMIC_RELEASE);
}

// The callbacks leave with the module that owns them.
void RemoveVideoCallbacks() {
  if (gVideoHostCallbacks == nullptr || __atomic_load_n(&vc_hostg.installed, __ATOMIC_ACQUIRE) == 0) return;
  if (vc_hostg.callbacks.alloc != gVideoHostCallbacks->alloc) return;
  __atomic_store_n(&vc_hostg.installed, uintptr_t{0}, __ATOMIC_RELEASE);
  vc_hostg.callbacks = VC_HOST_CALLBACKS{};
}

int PostRaw(uint16_t header, uint16_t op1, uint16_t op2) {
  SHAREDMEM_CMD c{header, op1, op2, 0};
  return SHAREDMEM_PostCmdQ(&c);
}

int ThreadOrBh(uint16_t header, uint16_t op1, uint16_t op2) {
  return in_softirq() ? sharedDspQueueCmdBH(header, op1, op2) : sharedDspQueueCmd(header, op1, op2);
}

int WaitVersion() {
  for (int i = 0; i < DSP_BOOT_POLLS; ++i) {
    SHAREDMEM_STATUS s{};
    while (SHAREDMEM_ReadStatusQ(&s) == 1)
      if (s.status == kStatusVersion) return s.val[0];
    std::this_thread::sleep_for(kBootPause);
  }
  return -1;
}

bool WaitRunning() {
  for (int i = 0; i < DSP_BOOT_POLLS; ++i) {
    if (ShmGet16(gShared, kCtlProcessId) == kRunningMark) return true;
    std::this_thread::sleep_for(kBootPause);
  }
  return false;
}

void LoadBank(uint16_t select, const int16_t* coeffs) {
  sharedDspWrite(0xE540, select);
  for (int g = 0; g < 7; ++g)
    for (int k = 0; k < 5; ++k)
      sharedDspWrite(static_cast<uint16_t>(0xE5D0 + 5 * g + k), static_cast<uint16_t>(~coeffs[5 * g + 4 - k]));
}

int PrintMemory(char* p, int room, const void* ctl, size_t off, int words, bool hex) {
  int n = 0;
  for (int i = 0; i < words && n < room; ++i) {
    uint16_t v = ShmGet16(ctl, off + 2 * static_cast<size_t>(i));
    n += hex ? std::snprintf(p + n, static_cast<size_t>(room - n), " %.4x", v)
             : std::snprintf(p + n, static_cast<size_t>(room - n), " %hd", static_cast<short>(v));
    if (i % 16 == 15 && n < room) n += std::snprintf(p + n, static_cast<size_t>(room - n), "\n");
  }
  return n < room ? n : room;
}

}  // namespace

int dspInit(unsigned int config) {
  systemConfig = config;
  firmwareVersion = -1;
  halPolyActive = 0;
  RegWrite8(kRegReset, kResetHold);
  int rc = SHAREDMEM_Init(gWavetablePhys);
  if (rc != 0) return rc;
  RegWrite8(kRegReset, kResetRun);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SHAREDMEM_RingDoorbell();

  gShared = SHAREDMEM_GetSharedMemPtr(static_cast<int>(kControlArea));
  PostRaw(kCmdVersion, 0, 0);
  firmwareVersion = WaitVersion();
  if (firmwareVersion < 0) {
    printk("<3>KVD: DSP did not report its firmware version\n");
    RegWrite8(kRegReset, kResetHold);
    SHAREDMEM_Cleanup();
    return -ETIMEDOUT;
  }
  printk("KVD: Firmware version %i\n", firmwareVersion);
  if (firmwareVersion == 2) {
    for (size_t i = 0; i < patch_trap_array.size(); ++i)
      PostRaw(kCmdRawProgWrite, static_cast<uint16_t>(0xB800 + i), patch_trap_array[i]);
    for (size_t i = 0; i < patch_main_array_A1.size(); ++i)
      PostRaw(kCmdRawProgWrite, static_cast<uint16_t>(0xB880 + i), patch_main_array_A1[i]);
    PostRaw(kCmdRawDataWrite, 0xE040, 0x4180);
    PostRaw(kCmdRawDataWrite, 0xE041, 0xB800);
    PostRaw(kCmdRawDataWrite, 0xE020, 0x0B59);
    PostRaw(kCmdRawDataWrite, 0xE008, 1);
  } else {
    printk("KVD: Error unrecognize firmware version (%i).\n", firmwareVersion);
  }

  gShared_ecan = SHAREDMEM_GetSharedMemPtr(2);
  DSPCMDQ_Connect(0, 0);
  if (!WaitRunning()) {
    printk("<3>KVD: DSP firmware did not start (no running mark)\n");
    RegWrite8(kRegReset, kResetHold);
    SHAREDMEM_Cleanup();
    gShared = gShared_ecan = nullptr;
    return -ETIMEDOUT;
  }

  gCmdq = gShared;
  BOS_STATUS s = bosMutexCreate("dsp", &dspCmdLock);
  if (s != BOS_STATUS_OK) printk("DSP: Failed to create DSP command queue mutex with errno=%i\n", static_cast<int>(s));
  s = bosSemCreate("dspTimeout", 0, 1, &dspCmdWaitForAck);
  if (s != BOS_STATUS_OK)
    printk("DSP: Failed to create DSP command timeout semaphore with errno=%i\n", static_cast<int>(s));
  dspProc = create_proc_read_entry("dsp", 0, nullptr, dspReadProc, nullptr);
  if (config & DSP_CONFIG_VIDEO) InstallVideoCallbacks();
  return 0;
}

void dspSetVideoHostCallbacks(const VC_HOST_CALLBACKS* callbacks) { gVideoHostCallbacks = callbacks; }

void dspSetWavetableRegion(unsigned long phys) { gWavetablePhys = phys; }

void dspCleanup() {
  RegWrite8(kRegReset, kResetHold);
  if (dspProc != nullptr) remove_proc_entry("dsp", nullptr);
  dspProc = nullptr;
  SHAREDMEM_Cleanup();
  gShared = gShared_ecan = gCmdq = nullptr;
  if (dspCmdLock != nullptr) {
    BOS_STATUS s = bosMutexDestroy(&dspCmdLock);
    if (s != BOS_STATUS_OK)
      printk("DSP: Failed to destroy DSP command queue mutex with errno=%i\n", static_cast<int>(s));
  }
  if (dspCmdWaitForAck != nullptr) {
    BOS_STATUS s = bosSemDestroy(&dspCmdWaitForAck);
    if (s != BOS_STATUS_OK)
      printk("DSP: Failed to destroy DSP command timeout semaphore with errno=%i\n", static_cast<int>(s));
  }
  dspCmdLock = dspCmdWaitForAck = nullptr;
  RemoveVideoCallbacks();
  systemConfig = 0;
}

int dspPatchCode() {
  if (firmwareVersion != 2) {
    printk("KVD: Error unrecognize firmware version.\n");
    return 0;
  }
  int rc = 0;
  auto keep = [&rc](int r) {
    if (rc == 0) rc = r;
  };
  for (size_t i = 0; i < patch_audioisr_A1.size(); ++i)
    keep(sharedDspPramWrite(static_cast<uint16_t>(0xB800 + i), patch_audioisr_A1[i]));
  for (int i = 0; i < 7; ++i) {
    keep(sharedDspWrite(static_cast<uint16_t>(0xE040 + 2 * i), kTrapData[i][0]));
    keep(sharedDspWrite(static_cast<uint16_t>(0xE041 + 2 * i), kTrapData[i][1]));
    keep(sharedDspWrite(static_cast<uint16_t>(0xE020 + i), kTrapAddr[i]));
  }
  keep(sharedDspWrite(0xE010, 0x2220));
  keep(sharedDspWrite(0xE011, 0x0222));
  keep(sharedDspWrite(0xE008, 0x7F));
  return rc;
}

int dspWidebandInit() {
  for (size_t i = 0; i < 20; ++i) {
    ShmPut16(gShared, kCtlAmrSerial + 2 * i, static_cast<uint16_t>(bs_qmf40_half[i]));
    ShmPut16(gShared, kCtlBandSplitRev + 2 * i, static_cast<uint16_t>(bs_qmf40_half[19 - i]));
  }
  int rc = ThreadOrBh(kCmdBandSplit, 0, 0);
  int rc2 = sharedDspModeControlSet(DSP_MODE_WIDEBAND);
  return rc != 0 ? rc : rc2;
}

int dspConfigVoiceFilters(const int16_t* dacCoeffs, const int16_t* adcCoeffs) {
  LoadBank(0x0000, dacCoeffs);
  LoadBank(0x0080, adcCoeffs);
  return sharedDspWrite(0xE540, 0x0000);
}

extern "C" {
KVD_DSP_FILTER_OPS kvdDspFilterOps{.configVoiceFilters = dspConfigVoiceFilters};
}

int sharedDspQueueCmd(uint16_t header, uint16_t op1, uint16_t op2) {
  if (in_softirq()) {
    xchgAssertFailed("!in_softirq()", "dspcmds", __LINE__);
    return -EINVAL;
  }
  if (dspCmdLock == nullptr || bosMutexAcquire(&dspCmdLock) != BOS_STATUS_OK) {
    printk("sharedDspQueueCmd: Failed to acquire DSP command queue mutex\n");
    return -EINTR;
  }
  // An acknowledgement that came after its command gave up is not ours.
  bosSemReset(&dspCmdWaitForAck);
  unsigned long flags;
  local_irq_save(flags);
  int posted = queueDspCmdCore(header, op1, op2, 1);
  local_irq_restore(flags);
  if (posted != 0) {
    printk("<3>sharedDspQueueCmd: Failed to queue command header=%i op1=%i op2=%i\n", header, op1, op2);
    bosMutexRelease(&dspCmdLock);
    return -EBUSY;
  }
  int rc = -ETIMEDOUT;
  for (int i = 0; i < DSP_ACK_TRIES; ++i) {
    BOS_STATUS s = bosSemTimedTake(&dspCmdWaitForAck, DSP_ACK_WAIT_MS);
    if (s == BOS_STATUS_OK) {
      rc = 0;
      break;
    }
    if (s != BOS_STATUS_TIMEOUT) {
      rc = -EINTR;
      break;
    }
    SHAREDMEM_RingDoorbell();
  }
  if (rc == -ETIMEDOUT)
    printk("<3>sharedDspQueueCmd: No acknowledgement for command header=%i op1=%i op2=%i\n", header, op1, op2);
  bosMutexRelease(&dspCmdLock);
  return rc;
}

int sharedDspQueueCmdBH(uint16_t header, uint16_t op1, uint16_t op2) {
  // No shared block before the DSP's start: nothing to queue into.
  if (pg5_shared_mem == nullptr) return -ENODEV;
  bool posted = false;
  for (int ring = 0; ring < kBhRings; ++ring) {
    if (!posted) posted = queueDspCmdCore(header, op1, op2, 0) == 0;
    for (long polls = 0; polls < kBhPollsPerRing; ++polls)
      if (posted && SHAREDMEM_CmdQEmpty()) return 0;
    SHAREDMEM_RingDoorbell();
  }
  printk("<3>sharedDspQueueCmdBH: DSP did not take command header=%i op1=%i op2=%i\n", header, op1, op2);
  return -ETIMEDOUT;
}

int sharedDspWrite(uint16_t address, uint16_t value) { return ThreadOrBh(kCmdDataWrite, address, value); }

int sharedDspPramWrite(uint16_t address, uint16_t value) { return ThreadOrBh(kCmdProgWrite, address, value); }

int sharedDspModeControlSet(uint16_t bits) {
  unsigned long flags;
  local_irq_save(flags);
  ShmPut16(gShared, kCtlModeControl, static_cast<uint16_t>(ShmGet16(gShared, kCtlModeControl) | bits));
  local_irq_restore(flags);
  return ThreadOrBh(kCmdModeControl, 0, 0);
}

int sharedDspModeControlClear(uint16_t bits) {
  unsigned long flags;
  local_irq_save(flags);
  ShmPut16(gShared, kCtlModeControl, static_cast<uint16_t>(ShmGet16(gShared, kCtlModeControl) & ~bits));
  local_irq_restore(flags);
  return ThreadOrBh(kCmdModeControl, 0, 0);
}

void sharedDspReceivedAck() {
  if (dspCmdWaitForAck != nullptr) bosSemGive(&dspCmdWaitForAck);
}

void dsp_register_poly_callback(DSP_POLY_CALLBACK callback) { poly_isr_callback = callback; }

int SYSPARM_GetVersion() { return firmwareVersion; }

void dspSetAudioFrameHandler(DSP_EVENT_HANDLER h) { audioFrameHandler = h; }
void dspSetHifiSyncHandler(DSP_EVENT_HANDLER h) { hifiSyncHandler = h; }

irqreturn_t halIsr(int irq, void* dev_id, struct pt_regs* regs) {
  (void)irq;
  (void)dev_id;
  (void)regs;
  RegWrite32(kRegIrqClear, kIrqClearDsp);
  if (gShared == nullptr) return IRQ_HANDLED;
  SHAREDMEM_STATUS s{};
  while (SHAREDMEM_ReadStatusQ(&s) == 1) {
    switch (s.status) {
      case kStatusFrame:
        if (audioFrameHandler != nullptr) audioFrameHandler();
        break;
      case kStatusAck:
        if (s.val[2] == 0)
          sharedDspReceivedAck();
        else
          printk("DSP datamem 0x%x=%i (0x%x)\n", s.val[0], s.val[1], s.val[1]);
        break;
      case kStatusHifi:
        if (hifiSyncHandler != nullptr) hifiSyncHandler();
        break;
      case 28:
      case 29:
      case 30:
      case 31:
        halPolyActive = s.status == 28 ? 1 : 0;
        if (poly_isr_callback != nullptr) poly_isr_callback(&s);
        break;
      default:
        break;
    }
  }
  return IRQ_HANDLED;
}

int dspReadProc(char* page, char** start, off_t off, int count, int* eof, void* data) {
  (void)start;
  (void)off;
  (void)data;
  const void* c = gShared;
  int n = 0;
  // Each line as far as it fits; n never passes count.
  auto line = [&](const char* fmt, unsigned v) {
    if (n >= count) return;
    int w = std::snprintf(page + n, static_cast<size_t>(count - n), fmt, v);
    n = w < 0 ? n : (n + w < count ? n + w : count);
  };
  if (c == nullptr) {
    *eof = 1;
    return 0;
  }
  line("proccessId = 0x%x\n", ShmGet16(c, kCtlProcessId));
  line("wakeCount  = 0x%x\n", ShmGet16(c, kCtlWakeCount));
  line("ecanSched  = 0x%x\n", ShmGet16(c, kCtlEcanSched));
  line("modeControl = 0x%x\n", ShmGet16(c, kCtlModeControl));
  line("cmd.read   = 0x%x\n", ShmGet16(c, kCtlCmdRead));
  line("cmd.write  = 0x%x\n", ShmGet16(c, kCtlCmdWrite));
  line("cmd buffer:\n", 0);
  if (n < count) n += PrintMemory(page + n, count - n, c, kCtlCmdRing, 128, true);
  line("AMR voice samples:\n", 0);
  if (n < count) n += PrintMemory(page + n, count - n, c, kCtlAmrVoice, 160, false);
  line("AMR serial:\n", 0);
  if (n < count) n += PrintMemory(page + n, count - n, c, kCtlAmrSerial, 250, true);
  *eof = 1;
  return n < count ? n : count;
}

EXPORT_SYMBOL(sharedDspQueueCmd);
EXPORT_SYMBOL(SHAREDMEM_GetSharedMemPtr);
EXPORT_SYMBOL(dsp_register_poly_callback);

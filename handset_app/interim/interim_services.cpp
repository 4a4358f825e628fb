// The neighbouring entry points (see the header): each one that creates a
// process does only that.
#include "handset_app/interim/interim_services.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/hw/din3_defense.h"
#include "handset_app/hw/hw_services.h"
#include "handset_app/rtk/rtk_internal.h"

namespace {

constexpr uint8_t kPidHacd = 4, kPidSap = 8, kPidHkbd = 10, kPidAcc = 13;
constexpr uint8_t kPidSpe = 16, kPidSpm = 17, kPidSpp = 18, kPidSpd = 19, kPidSps = 20;
constexpr uint8_t kPidSpn = 21, kPidSpc = 22, kPidSmm = 24, kPidSpg = 25, kPidSpi = 26;
constexpr uint8_t kPidMmi = 27, kPidStk = 28, kPidEdp = 29, kPidSmo = 30, kPidSmpb = 31;
constexpr uint8_t kPidSpa = 37, kPidWifi = 39, kPidProv = 40, kPidMms = 42, kPidMmsPci = 43;
constexpr uint8_t kPidMmsMedia = 44, kPidMmsNet = 45, kPidWctr = 47, kPidWnet = 48;
constexpr uint8_t kTaskRouter = 4;

// Returns the instance number the kernel filled in, or the initial 0 if it wrote none.
uint8_t Create(uint8_t pid) {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(pid, &instance);
  return instance;
}

// An unexpected message: module byte of the kernel, the unexpected-event
// flag, the receiving process and the message id.
void ReportUnexpected(const RtkReceived* r) {
  uint32_t what = 0;
  if (r->kind == kRtkReceivedMessage) {
    // The process id is cut to 7 bits so that it stays below the flag in bit 23. Process 3
    // receiving 0x1C49 gives 0x031C49, and 0x831C49 with the flag.
    what = static_cast<uint32_t>(RtkPidOf(r->message->rx) & 0x7F) << 16 | r->message->op;
  } else if (r->kind == kRtkReceivedTimer) {
    // Masked to 23 bits for the same reason: a timer id must not reach the flag or the module
    // byte.
    what = r->timer_id() & 0x7FFFFF;
  } else {
    // Whatever is neither a message nor a timer is reported under this one fixed id.
    what = kRtkIdEvent;
  }
  din3_0GeneralDefense(DIN3_NO_BLOCKING, static_cast<uint32_t>(MODULE_RTK) << 24 | 0x800000 | what);
}

// Recursive, so a thread that holds it may lock it again. The static pointer is initialised once
// even if several threads arrive together, and the mutex is never deleted.
std::recursive_mutex& DspMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;  // outlives every thread
  return *m;
}

// Gives ReportUnexpected the signature a transition row needs; the report is its only effect.
const RtkTransition* UnexpectedRow(RtkReceived* r) {
  ReportUnexpected(r);
  return nullptr;
}

}  // namespace

// With the default row alone, every message that reaches this state is reported as unexpected.
const RtkTransition s_interim_DefaultState[] = {RtkDefaultRow(UnexpectedRow, nullptr)};

// ---- ENV: the power-on sequence as far as the flash data manager ----------
// The start request makes ENV start the flash writer in normal mode and load
// the settings section, then, on its confirmation, every other section.
namespace {

constexpr uint8_t kPidEnv = 3, kPidFmm = 14;
constexpr RtkMessageId kEnvInitOnReq = 0x602;
constexpr RtkMessageId kFmmInitStartModeInd = 0x1C43, kFmmInitParamReq = 0x1C48,
                       kFmmInitParamCnf = 0x1C49;
// The two masks split bits 0 to 36 between them: the settings section is bit 15, and the other
// mask has all the rest (0x1F in the high word is bits 32 to 36). They share no bit, so no section
// is requested twice.
constexpr uint32_t kSettingsSectionHi = 0, kSettingsSectionLo = 0x00008000;
constexpr uint32_t kOtherSectionsHi = 0x0000001F, kOtherSectionsLo = 0xFFFF7FFF;

// The size includes the 8-byte message header, and params_size must fit in what remains. The
// parameter area is zeroed first because the parameters may be shorter: the 12-byte start message
// has 4 parameter bytes, of which the mode fills one. Nothing is sent when memory runs out.
void SendToFmm(RtkMessageId id, uint16_t size, const void* params, size_t params_size) {
  void* m = RtkGetMemory(size);
  if (m == nullptr) return;
  std::memset(RtkParams(static_cast<RtkMessage*>(m)), 0, size - sizeof(RtkMessage));
  std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), params, params_size);
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPidEnv), RtkAddress(0, kPidFmm), id, m);
}

void RequestSections(uint32_t hi, uint32_t lo) {
  // The high word goes first; EnvSectionsLoaded reads the confirmation in the same order.
  const uint32_t mask[2] = {hi, lo};
  SendToFmm(kFmmInitParamReq, 16, mask, sizeof mask);
}

extern const RtkTransition s_interim_EnvLoadingState[];

// The start mode is posted ahead of the first section request, so the writer's mode is queued
// before any loading. Only the settings are requested here; the rest waits for their confirmation.
const RtkTransition* EnvInitOn(RtkReceived*) {
  const uint8_t normal_mode = 0;
  SendToFmm(kFmmInitStartModeInd, 12, &normal_mode, 1);
  RequestSections(kSettingsSectionHi, kSettingsSectionLo);
  return nullptr;
}

// Runs for both confirmations and tells them apart by the mask they carry. Only the settings mask
// triggers the second request; the confirmation of the other sections does not match, which ends
// the sequence.
const RtkTransition* EnvSectionsLoaded(RtkReceived* r) {
  uint32_t mask[2] = {};
  // A message too short for the mask leaves it all zero, which differs from the settings mask, so
  // nothing more is requested.
  if (r->message->length >= sizeof(RtkMessage) + sizeof mask) {
    std::memcpy(mask, RtkParams(r->message), sizeof mask);
  }
  if (mask[0] == kSettingsSectionHi && mask[1] == kSettingsSectionLo) {
    RequestSections(kOtherSectionsHi, kOtherSectionsLo);
  }
  return nullptr;
}

// A second start request has no row here and is reported as unexpected, so it cannot restart the
// loading.
const RtkTransition s_interim_EnvLoadingState[] = {
    RtkRow(kFmmInitParamCnf, EnvSectionsLoaded, nullptr),
    RtkDefaultRow(UnexpectedRow, nullptr),
};

}  // namespace

// Waits for the start request alone; a confirmation that arrives before it falls to the default
// row.
const RtkTransition s_interim_EnvState[] = {
    RtkRow(kEnvInitOnReq, EnvInitOn, s_interim_EnvLoadingState),
    RtkDefaultRow(UnexpectedRow, nullptr),
};

// Reports through the same path as the state tables, for callers that need a plain function; the
// result is 0 whatever was received.
int interim_UnexpectedMessage(RtkReceived* received) {
  ReportUnexpected(received);
  return 0;
}

extern "C" {

int wlcd_find_interface(void) { return -1; }
int CallMgr_Start(void) { return 0; }
int IPTkvdInit(void) { return 0; }

void hau_Init(void) {}
void hacd_CreateProcess(void) { Create(kPidHacd); }

// The router never reads the task's kernel queue; it waits on call-manager
// queue 2, which the call-control front end brings.
void siptxinit(void) {
  RtkTaskWaiting(kTaskRouter);
  RtkWaitForStop();
}

void siprxinit(void) {}
void sap_InitProcess(void) { Create(kPidSap); }
void hkbd_Init(void) { Create(kPidHkbd); }
void acc1_100InitInstance(void) { Create(kPidAcc); }
void spe1_100InitInstance(void) { Create(kPidSpe); }
void spm0_0InitProcess(void) { Create(kPidSpm); }
void spd0_0InitInstance(void) { Create(kPidSpd); }
void sps1_0InitProcess(void) { Create(kPidSps); }
void spn0_0Init(void) { Create(kPidSpn); }
void spc0_CreateProcessInstance(void) { Create(kPidSpc); }
void spp_InitProcess(void) { Create(kPidSpp); }
void smm1_0InitProcess(void) { Create(kPidSmm); }
void spg0_01InitInstance(void) { Create(kPidSpg); }
void spi0_01InitInstance(void) { Create(kPidSpi); }

// Expects to be the first instance, number 0. Any other number only changes the printed line; the
// process is not removed and the caller is not told.
void edp0_0Init(void) {
  const uint8_t instance = Create(kPidEdp);
  if (instance == 0) {
    printf("\nEDP - Execute edp0_0Init with instance = %d", instance);
  } else {
    printf("\nEDP - Execute edp0_0Init   ERROR Instance ID !!!!!!!!!");
  }
  // Both texts start with a newline and end without one, so on a line-buffered terminal they would
  // stay in the buffer without this flush.
  fflush(stdout);
}

void stk0_0InitProcess(void) { Create(kPidStk); }
void mmi_StartProcess(void) { Create(kPidMmi); }
void smc0_0Init(void) {}
void smo2_00InitInstance(void) { Create(kPidSmo); }
void smb0_0InitInstance(void) { Create(kPidSmpb); }
void spa0_0InitInstance(void) { Create(kPidSpa); }
void wifi0_0Init(void) { Create(kPidWifi); }
void prov0_0Init(void) { Create(kPidProv); }

void mmsctr0_0Init(void) { Create(kPidMms); }
void mmspci0_0Init(void) { Create(kPidMmsPci); }
void mmsmedia0_0Init(void) { Create(kPidMmsMedia); }
void mmsnet0_0Init(void) { Create(kPidMmsNet); }
void wctr_InitProcess(void) { Create(kPidWctr); }
void wnt_InitProcess(void) { Create(kPidWnet); }

int dsp_Initialize(void) { return 0; }

// Calls must pair up on the same thread: after two locks the mutex is free for others only at the
// second unlock.
void dsp_mutex_lock(void) { DspMutex().lock(); }
void dsp_mutex_unlock(void) { DspMutex().unlock(); }
void dsp_power_level(int) {}

uint8_t hen_GetBacklightLock(void) { return 0; }
uint8_t hen_GetEnvState(void) { return 0; }

}  // extern "C"

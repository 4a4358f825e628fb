#include "handset_app/WAP/wctr/kit_drive.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "handset_app/WAP/wctr/kit_tables.h"
#include "handset_app/WAP/wctr/mmc_calls.h"
#include "handset_app/WAP/wctr/retry_page_entries.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/browser/builtin/builtin_entries.h"
#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/image/image_decoder.h"
#include "handset_app/browser/layout/autofill_list.h"
#include "handset_app/browser/layout/layout_install.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_view.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/nav/engine.h"
#include "handset_app/browser/nav/dialogs.h"
#include "handset_app/browser/net/auth_wallet.h"
#include "handset_app/browser/net/devmgmt/mmc.h"
#include "handset_app/browser/net/kit_requests.h"
#include "handset_app/browser/net/provisioning/prov_map.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"
#include "handset_app/browser/net/push.h"
#include "handset_app/browser/script/install.h"
#include "handset_app/browser/script/script_run.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"
#include "platform/crypto/hmac.h"
#include "platform/crypto/random.h"
#include "platform/devices/device_key.h"

namespace {

constexpr uint8_t kTerminateCauseAfterDeactivate = 6;
// Byte 3 bit 2 of the browser options: the kit heap held valid data.
constexpr uint8_t kHeapValidByte = 3;
constexpr uint8_t kHeapValidBit = 0x04;
constexpr size_t kModelBytes = 128;

uint32_t wraps = 0;
bool kit_timer_running = false;
PackedDateTime clock_record = 0;
uint8_t terminate_cause = 0;
WctrErrorReport ring[kWctrErrorRing] = {};
uint8_t ring_next = 0;
std::unique_ptr<uint32_t[]> kit_heap;
WctrPostObserver post_observer = nullptr;

RtkProcessAddress Self() { return RtkAddress(0, PID_WCTR); }

void Send(RtkMessageId id, RtkMessage* message) {
  if (message) Rtk05_2SendMsgToProcess(Self(), RtkAddress(0, PID_MMI), id, message);
}

void StartClock() {
  RtkStopTimer(wctr_ClockWrapTimerId());
  RtkStartTimer(wctr_ClockWrapTimerId(), Rtk06_3DetermineTaskNumber(PID_WCTR), kWctrClockWrapTicks, 0);
}

const char* GetModel() {
  static char model[kModelBytes];
  std::memset(model, 0, sizeof model);
  std::strncpy(model, wcr3_34GetUserAgent(), sizeof model - 1);
  upv2_1SpvTrace(PID_WCTR, "DevGetModel() [%s]", model);
  return model;
}

uint32_t TimeHook() { return 0; }

constexpr char kWalletKeyLabel[] = "browser credential wallet";
constexpr char kProxySecretKeyLabel[] = "browser proxy credentials";

// A sealing key made from the board's device key (kept 0600 on its flash)
// for one use alone, named by its label.
int DeviceBoundKey(const char* label, size_t length, uint8_t key[32]) {
  uint8_t device[plat::devices::kDeviceKeySize];
  if (!plat::devices::DeviceKey(device)) return 0;
  const int ok = HmacSHA256(device, sizeof device, label, length, key);
  OPENSSL_cleanse(device, sizeof device);
  return ok;
}

}  // namespace

int wctr_WalletKey(uint8_t key[32]) { return DeviceBoundKey(kWalletKeyLabel, sizeof kWalletKeyLabel - 1, key); }
int wctr_ProxySecretKey(uint8_t key[32]) {
  return DeviceBoundKey(kProxySecretKeyLabel, sizeof kProxySecretKeyLabel - 1, key);
}

void wctr_SetPostObserver(WctrPostObserver observer) { post_observer = observer; }

const char* wctr_PortingRevisions() { return kWctrPortingRevisions; }

RtkTimerId wctr_BrowserTimerId() { return WCTR_BROWSER_TIMER_IND; }
RtkTimerId wctr_ClockWrapTimerId() { return WCTR_CLOCK_WRAP_TIMER_IND; }

uint8_t wcr_DriveKit() {
  int result = UPProcessEvents(0);
  for (int calls = 1; result != 1 && calls < kWctrDriveCalls; ++calls) {
    result = UPProcessEvents(0);
    if (result != 0) break;
  }
  return static_cast<uint8_t>(result);
}

int16_t wcr_Post(uint16_t event_class, uintptr_t code) {
  const int16_t result = UPPostEvent(event_class, code);
  upv2_1SpvTrace(PID_WCTR, "UPPostEvent {%u, %lu} = %d", event_class, static_cast<unsigned long>(code), result);
  if (post_observer) post_observer(event_class, code, result);
  return result;
}

uint8_t wcr_PostAndRun(uint16_t event_class, uintptr_t code) {
  const int16_t result = wcr_Post(event_class, code);
  if (result == 0) wcr_DriveKit();
  return static_cast<uint8_t>(result);
}

int wcr3_3FctClientInit() {
  wraps = 0;
  StartClock();
  upv2_1SpvTrace(PID_WCTR, "### wcr3_3FctClientInit ###");
  // A second start stops the kit in the old heap and frees it first.
  wctr_FreeKitHeap();
  kit_heap.reset(new uint32_t[kWctrKitHeapBytes / sizeof(uint32_t)]());
  ContentRegistryInstall();
  WmlDeckQueriesInstall();
  AutofillInstall();
  LayoutOpsInstall();
  LayoutInstall();
  LayoutViewOpsInstall();
  BrowserScriptInstall();
  ImageMemServicesInstall();
  ImagePageCallsInstall();
  TextEntryInstall();
  BuiltinPagesInstall();
  BuiltinInstallKitEntries();
  ProvisioningCallsInstall();
  MmcCallsInstall();
  reqman::PushCallsInstall();
  RequestManagerInstall();
  reqman::WalletNeighbours wallet;
  wallet.DeviceKey = wctr_WalletKey;
  reqman::WalletInstallNeighbours(wallet);
  ProvSecretsInstallKey(wctr_ProxySecretKey);
  MmcPortingInstall();
  ScriptInstall();
  NavDialogsInstall();
  RetryPageEntriesInstall();
  WindowManagerInstall();
  NavEngineInit();
  return UPStart(kit_heap.get(), kWctrKitHeapBytes, kWctrPortingRevisions);
}

void wcr3_KitSuspend() { MMCSuspend(); }

void wcr3_KitResume() {
  const bool held = MMCContext.suspended != 0;
  MMCResume();
  if (held) wcr_DriveKit();
}

void wctr_FreeKitHeap() {
  if (!kit_heap) return;
  UPStop(nullptr);
  kit_heap.reset();
}

void wcr3_121ClientTerminate() {
  upv2_1SpvTrace(PID_WCTR, "wcr3_121ClientTerminate");
  (void)hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WAP_DATA_USER_FEATURES);
}

void wctr_OnBrowserTimer() {
  kit_timer_running = false;
  UPHandleTimer();
  wcr_DriveKit();
}

void wctr_OnClockWrap() {
  wraps = wraps >= kWctrMaxWraps ? 0 : wraps + 1;
  StartClock();
}

void wctr_StopClock() { RtkStopTimer(wctr_ClockWrapTimerId()); }

bool wctr_KitTimerRunning() { return kit_timer_running; }

uint32_t wctr_ElapsedMilliseconds() {
  const uint64_t remaining = RtkTimerExtractValue(wctr_ClockWrapTimerId());
  uint64_t m = remaining * 78125 / 10000;  // 64-bit: the ticks of a wrap overflow 32 bits
  if (m > kWctrWrapMillis) m = kWctrWrapMillis;
  return static_cast<uint32_t>((uint64_t{wraps} + 1) * kWctrWrapMillis - m);
}

void wctr_SetClockRecord(PackedDateTime value) { clock_record = value; }

void wctr_SetTerminateCause(uint8_t cause) { terminate_cause = cause; }
uint8_t wctr_TerminateCause() { return terminate_cause; }

uint32_t wctr_DevGetTickCount() { return wctr_ElapsedMilliseconds(); }

uint32_t wctr_DevCurrentTimeSeconds() {
  if (clock_record == 0) return 0;
  const int32_t days = clk_DaysBetween(clk_Make(1970, 1, 1, 0, 0), clock_record);
  if (days <= 0) return 0;
  return static_cast<uint32_t>(days) * 86400u + clk_Hour(clock_record) * 3600u + clk_Minute(clock_record) * 60u;
}

void wctr_DevTimerSchedule(uint32_t ms) {
  if (kit_timer_running) {
    RtkStopTimer(wctr_BrowserTimerId());
    kit_timer_running = false;
  }
  uint32_t ticks = static_cast<uint32_t>(uint64_t{ms} * 10000 / 78125);
  if (ms % 125 != 0) ++ticks;
  RtkStartTimer(wctr_BrowserTimerId(), Rtk06_3DetermineTaskNumber(PID_WCTR), ticks, 0);
  kit_timer_running = true;
  upv2_1SpvTrace(PID_WCTR, "DevTimerSchedule ms[%ld] CurrentTime[%d]", static_cast<long>(ms),
                 static_cast<int>(wctr_ElapsedMilliseconds()));
}

void wctr_DevTimerCancel() {
  if (!kit_timer_running) return;
  RtkStopTimer(wctr_BrowserTimerId());
  kit_timer_running = false;
}

void wctr_DevGenerateRandomBytes(uint8_t* buffer, size_t length) {
  if (!buffer || length == 0) return;
  if (!RandomBytes(buffer, length)) upv2_1SpvTrace(PID_WCTR, "DevGenerateRandomBytes: no generator");
}

void wctr_DevDebugLog(const char* text) {
  const plat::board::Nanos up = plat::board::Clock::Now();
  std::printf("DevDebugLog || %s time : %lld.%02lld\n", text ? text : "", static_cast<long long>(up / plat::board::kSeconds),
              static_cast<long long>(up % plat::board::kSeconds / (plat::board::kSeconds / 100)));
}

const char* wctr_ErrorName(uint16_t type) {
  for (size_t i = 0; i < kWctrErrorNameCount; ++i)
    if (kWctrErrorNames[i].type == type) return kWctrErrorNames[i].name;
  return "UNKnown DevReportError";
}

void wctr_DevReportError(int16_t type, int16_t file, uint16_t line) {
  if (ring_next >= kWctrErrorRing) {
    ring_next = 0;
    std::memset(ring, 0, sizeof ring);
  }
  ring[ring_next++] = {type, file, line};
  upv2_1SpvTrace(PID_WCTR, "*** DevReportError : ErrorType=%d[%s], fileNumber=%d, lineNumber=%d", type,
                 wctr_ErrorName(static_cast<uint16_t>(type)), file, line);
}

const WctrErrorReport* wctr_ErrorRing(uint8_t* next) {
  if (next) *next = ring_next;
  return ring;
}

int wctr_DevCall(const char* number) {
  upv2_1SpvTrace(PID_WCTR, "*** DevCall()/DevCallVoice() ***");
  if (!number) return 0;
  char dial[kWctrDialChars + 1];
  size_t n = 0;
  const size_t walk = strnlen(number, kWctrDialChars);
  for (size_t i = 0; i < walk; ++i) {
    const char c = number[i];
    if ((c >= '0' && c <= '9') || std::strchr("#*pw+", c)) dial[n++] = c;
  }
  dial[n] = '\0';
  if (n == 0) return 0;
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(n + 12)));
  if (!m) return 0;
  std::memset(RtkParams(m), 0, n + 4);
  std::memcpy(RtkParams(m), dial, n);
  Send(MAPI_WCTR_WML_CALL_ASER_IND, m);
  return 1;
}

void wctr_DevDeactivate() {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(12));
  if (m) {
    std::memset(RtkParams(m), 0, 4);
    RtkParams(m)[0] = terminate_cause;
    Send(MAPI_WCTR_DEACTIVATE_ASER_IND, m);
  }
  upv2_1SpvTrace(PID_WCTR, "*** DevDeactivate() ***");
  terminate_cause = kTerminateCauseAfterDeactivate;
}

void wctr_DevActivate(int reason) { upv2_1SpvTrace(PID_WCTR, "*** DevActivate(0x%x) ***", reason); }

void wctr_DevBrowserReset() {
  std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
  const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WAP_DATA_USER_FEATURES);
  if (!stored) return;
  uint8_t o[4];
  std::memcpy(o, stored, sizeof o);
  const bool valid = (o[kHeapValidByte] & kHeapValidBit) != 0;
  upv2_1SpvTrace(PID_WCTR, "DevBrowserReset sl_UserFeatures.v_hee_HeapMemoryValid[%d]", valid ? 1 : 0);
  if (!valid) return;
  o[kHeapValidByte] = static_cast<uint8_t>(o[kHeapValidByte] & ~kHeapValidBit);
  hfd2_31SaveBlockNameInRamImage(eep::block::HEE_WAP_DATA_USER_FEATURES, o);
}

void wctr_KitDriveFill(BrowserDevOps* ops) {
  ops->DevGetTickCount = wctr_DevGetTickCount;
  ops->DevCurrentTimeSeconds = wctr_DevCurrentTimeSeconds;
  ops->DevGetTimeHook = TimeHook;
  ops->DevTimerSchedule = wctr_DevTimerSchedule;
  ops->DevTimerCancel = wctr_DevTimerCancel;
  ops->DevGenerateRandomBytes = wctr_DevGenerateRandomBytes;
  ops->DevGetModel = GetModel;
  ops->DevDebugLog = wctr_DevDebugLog;
  ops->DevReportError = wctr_DevReportError;
  ops->DevActivate = wctr_DevActivate;
  // The browser closing asks the MMI to end the session, once, while it runs.
  ops->DevDeactivate = [] {
    if (gv_BrowserActivated != 0) wctr_DevDeactivate();
  };
  ops->DevCall = [](const char* number, const char*, const char*, const char*) { return wctr_DevCall(number); };
}

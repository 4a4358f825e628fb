// gv_CallMgr, the record table, the lock and the outlet with its defaults.
#include <cstring>
#include <mutex>

#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/SMP/smpb/smpb.h"
#include "handset_app/eep/hfd/hfd_store.h"

CallMgrState gv_CallMgr;
char gv_PhoneNumber[kPhoneNumberBytes];
CaFb pCaFb[kCaFbCount];

namespace {

// Without queues (before the start installs them) nothing is sent.
int DefaultSend(int, const void*, int) { return -1; }
int DefaultRecv(int, void*, int) { return -1; }
int DefaultQueueId(int) { return -1; }

uint16_t DefaultSettingWord(uint16_t block, int offset) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  if (b == nullptr || offset < 0) return 0;
  return static_cast<uint16_t>(b[offset] << 8 | b[offset + 1]);
}

void NoLog(const CaFbCallLog*) {}
void NoCall() {}
void NoIndicator(int, int) {}
void NoTone(int) {}
void NoTimer(int, const char*) {}
void NoValue(int) {}
void NoFormat(int, int) {}
int NoWidth(const char*) { return 0; }

// The phonebook's name: 21 big-endian UTF-16 units.
int PhonebookName(const char* number, uint16_t name[21]) {
  uint8_t raw[42] = {};
  uint8_t length = 0;
  if (smb4_LookupNameByNumber(number, raw, &length) != 1) return 0;
  const int n = length > 21 ? 21 : length;
  for (int k = 0; k < n; ++k) name[k] = static_cast<uint16_t>(raw[2 * k] << 8 | raw[2 * k + 1]);
  return n;
}

constexpr CallMgrOutlet kDefaults = {
    DefaultSend, DefaultRecv, DefaultQueueId, DefaultSettingWord, NoLog, NoCall, NoIndicator, NoCall, NoCall,
    NoCall, NoTone, NoTimer, NoValue, NoValue, PhonebookName, NoFormat, NoWidth, NoCall,
};

CallMgrOutlet g_outlet = kDefaults;
std::mutex g_outlet_mu;

template <typename T>
void Take(T& into, T from) {
  if (from != nullptr) into = from;
}

}  // namespace

std::recursive_mutex& CallMgr_Lock() {
  static std::recursive_mutex lock;
  return lock;
}

void CallMgr_CopyPhoneNumber(char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  const size_t n = strnlen(gv_PhoneNumber, sizeof gv_PhoneNumber);
  const size_t k = n < size - 1 ? n : size - 1;
  std::memcpy(out, gv_PhoneNumber, k);
  out[k] = '\0';
}

void CallMgr_SetOutlet(const CallMgrOutlet* o) {
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  CallMgrOutlet next = kDefaults;
  if (o != nullptr) {
    Take(next.send, o->send);
    Take(next.recv, o->recv);
    Take(next.queueId, o->queueId);
    Take(next.settingWord, o->settingWord);
    Take(next.callLog, o->callLog);
    Take(next.missedCall, o->missedCall);
    Take(next.setIndicator, o->setIndicator);
    Take(next.openVoicePath, o->openVoicePath);
    Take(next.closeVoicePath, o->closeVoicePath);
    Take(next.errorTone, o->errorTone);
    Take(next.keyTone, o->keyTone);
    Take(next.showTimer, o->showTimer);
    Take(next.messageWaiting, o->messageWaiting);
    Take(next.setSwitchInfoRequestType, o->setSwitchInfoRequestType);
    Take(next.lookupName, o->lookupName);
    Take(next.setLookDateFormat, o->setLookDateFormat);
    Take(next.textWidth, o->textWidth);
    Take(next.clearSharedCallState, o->clearSharedCallState);
  }
  std::lock_guard<std::mutex> swap(g_outlet_mu);
  g_outlet = next;
}

// A copy: the front end's threads and the tasks read it while a start or
// a test installs another.
CallMgrOutlet CallMgr_Outlet() {
  std::lock_guard<std::mutex> hold(g_outlet_mu);
  return g_outlet;
}

void CallMgr_StoreHookState(int offHook) {
  __atomic_store_n(&gv_CallMgr.hookState, static_cast<uint8_t>(offHook != 0 ? 1 : 0), __ATOMIC_RELAXED);
}

int CallMgr_HookState() { return __atomic_load_n(&gv_CallMgr.hookState, __ATOMIC_RELAXED); }

int CallMgr_GetCallGenflag() {
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  return gv_CallMgr.callGenFlag;
}

void CallMgr_SetCallGenflag(int flag) {
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  gv_CallMgr.callGenFlag = flag;
}

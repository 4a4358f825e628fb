#include "libmerrow/main/hcm_main.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "libmerrow/foundation/merrow_log.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/main/hal_api.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/main/hal_h323.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "platform/board/clock.h"

int h323_run_count = 0;
int vHCM_bSysInitFlag = 0;
int vHCM_FuncDebug = -1;

namespace {

using plat::board::Clock;

constexpr int kOpenRetries = 10;
constexpr int kOpenRetryWaitMs = 4000;
constexpr int kReopenWaitMs = 1000;
constexpr int kReceiveErrorWaitMs = 100;

// The stop request of the task and the waits it ends.
std::mutex g_stop_mu;
std::condition_variable g_stop_cv;
std::atomic<bool> g_stop{false};

int State() { return __atomic_load_n(&h323_main_state, __ATOMIC_ACQUIRE); }
void SetState(int s) { __atomic_store_n(&h323_main_state, s, __ATOMIC_RELEASE); }

// A wait on the board clock that the stop request ends early.
void Wait(int ms) {
  std::unique_lock<std::mutex> lk(g_stop_mu);
  Clock::WaitUntil(g_stop_cv, lk, Clock::Now() + static_cast<plat::board::Nanos>(ms) * plat::board::kMillis,
                   [] { return g_stop.load(); });
}

struct Message {
  const uint8_t* bytes;
  int length;
  const mMSG_MsgHdr& hdr;
};

// ---- Actions of the dispatch table -----------------------------------------

void OnSysInit(const Message&) { __atomic_store_n(&vHCM_bSysInitFlag, 1, __ATOMIC_RELAXED); }

void OnDvrx(const Message& m) {
  constexpr int kLengthAt = sizeof(mMSG_MsgHdr);
  if (m.length <= kLengthAt) {
    mHCM_Log(3, "mHCM_CallMain: mtDVRX without frame (length %d)", m.length);
    return;
  }
  const int n = m.bytes[kLengthAt];
  if (kLengthAt + 1 + n > m.length) {
    mHCM_Log(3, "mHCM_CallMain: mtDVRX frame of %d octets exceeds the message (%d)", n, m.length);
    return;
  }
  mHAL_api_SendDVRX(m.bytes + kLengthAt + 1, n);
}

// The kernel message from octet 24.
void OnSms(const Message& m) {
  constexpr int kAt = sizeof(mMSG_MsgHdr);
  if (m.length <= kAt) {
    mHCM_Log(3, "mHCM_CallMain: mtSMS without message (length %d)", m.length);
    return;
  }
  mHAL_api_SendSMS(m.bytes + kAt, m.length - kAt);
}

void OnReset(const Message&) { mHAL_api_Logoff(1, 0); }
void OnLogoff(const Message&) { mHAL_api_Logoff(1, 1); }
void OnFeatureButton(const Message&) { mHAL_api_SendNSM(); }
void OnSetOnHook(const Message&) { mHAL_api_endCall(); }

// Extension at octets 24 to 37, password from 38: texts of at most 13 and
// 11 characters, read within the message.
void OnLocalKeys(const Message& m) {
  constexpr int kExtAt = 24, kExtMax = 13, kPwdAt = 38, kPwdMax = 11;
  char ext[kExtMax + 1] = {};
  char pwd[kPwdMax + 1] = {};
  if (m.length > kExtAt) {
    const size_t room = static_cast<size_t>(std::min(m.length - kExtAt, kExtMax));
    memcpy(ext, m.bytes + kExtAt, strnlen(reinterpret_cast<const char*>(m.bytes + kExtAt), room));
  }
  if (m.length > kPwdAt) {
    const size_t room = static_cast<size_t>(std::min(m.length - kPwdAt, kPwdMax));
    memcpy(pwd, m.bytes + kPwdAt, strnlen(reinterpret_cast<const char*>(m.bytes + kPwdAt), room));
  }
  mHAL_Init_SetExtPasswd(ext, pwd);
  explicit_bzero(pwd, sizeof pwd);
  mHAL_api_Login();
}

void OnRtpOff(const Message&) { mHAL_api_activateQos(nullptr); }
void OnTcpConnect(const Message&) { mHAL_api_openTCPconnect(); }
void OnLinkStat(const Message&) { mHAL_api_SendKARRQ(); }
void OnReRegister(const Message&) { mHAL_api_SendGRQ(); }

using Action = void (*)(const Message&);

// Types taken after SYSINIT, with the action for a sub type that the
// sub-type table does not name (null: nothing).
struct TypeRow {
  uint32_t type;
  const char* name;
  Action other;
};
constexpr TypeRow kTypes[] = {
    {mtSYSINIT, "mtSYSINIT", OnSysInit},
    {mtDVRX, "mtDVRX", OnDvrx},
    {mtSMS, "mtSMS", OnSms},
    {mtCONTROL, "mtCONTROL", nullptr},
    {mtSWHOOK, "mtSWHOOK", nullptr},
    {mtLOCALKEYS, "mtLOCALKEYS", nullptr},
    {mtRTPINFO, "mtRTPINFO", nullptr},
    {mtTCPCON, "mtTCPCON", OnTcpConnect},
    {mtREREGISTER, "mtREREGISTER", OnReRegister},
};

struct SubTypeRow {
  uint32_t type;
  uint32_t subType;
  const char* name;
  Action action;
};
constexpr SubTypeRow kSubTypes[] = {
    {mtCONTROL, stRESET, "stRESET", OnReset},
    {mtCONTROL, stLOGOFF, "stLOGOFF", OnLogoff},
    {mtCONTROL, stFEATBTN, "stFEATBTN", OnFeatureButton},
    {mtSWHOOK, stSETONHOOK, "stSETONHOOK", OnSetOnHook},
    {mtLOCALKEYS, stLOCKEYSWINFO, "stLOCKEYSWINFO", OnLocalKeys},
    {mtRTPINFO, stNTFYRTPOFF, "stNTFYRTPOFF", OnRtpOff},
    {mtREREGISTER, stLINKSTAT, "stLINKSTAT", OnLinkStat},
};

void Shutdown() {
  mHCM_Log(8, "mHCM_CallMain: received mtSHUTDOWN");
  __atomic_store_n(&vHCM_bSysInitFlag, 0, __ATOMIC_RELAXED);
  mHAL_api_Shotdown();
  Wait(40);
  mHCM_H323Main_Exit();
  Wait(120);
}

// One pass of the open state.
void OpenStack() {
  mHCM_CfgInit();
  mHAL_Init();
  if (mHAL_H323Open() == 0) {
    h323_run_count = 0;
    // A restart or exit asked during the open is kept.
    int open = eHCM_OpenStack;
    __atomic_compare_exchange_n(&h323_main_state, &open, eHCM_Running, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
    return;
  }
  if (++h323_run_count >= kOpenRetries) {
    mHCM_Log(0, "mHCM_h323Main: to many retry - reboot");
    h323_run_count = 0;
    Net0_Do_Restart_Phone("the H.323 stack did not open in 10 tries");
  }
  mHAL_H323Close();
  Wait(kOpenRetryWaitMs);
}

}  // namespace

extern "C" {

void mHCM_Log(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  mLOG_ModuleLine(&vHCM_FuncDebug, level >= 8 ? "<HCM> DEBUG" : "<HCM> ERROR", level, fmt, ap);
  va_end(ap);
}

void mHCM_Init(void) { __atomic_store_n(&vHCM_FuncDebug, -1, __ATOMIC_RELAXED); }

void mHCM_h323Main_Init(void) {
  mHCM_Init();
  __atomic_store_n(&vHCM_bSysInitFlag, 0, __ATOMIC_RELAXED);
  g_stop = false;
  mHAL_ras_ResetWaitMMI();
}

int mHCM_CallMainInit(void) {
  uint8_t buf[eMSG_BufHCM] = {};
  const int n = mMSG_RecvHCM(buf, sizeof buf);
  if (g_stop) return -1;
  if (n < 1) {
    mHCM_Log(2, "mHCM_CallMainInit: msgQrcv error(%d)", errno);
    Wait(kReceiveErrorWaitMs);
    return -1;
  }
  mMSG_MsgHdr hdr;
  memcpy(&hdr, buf, sizeof hdr);
  if (hdr.type != mtSYSINIT) {
    mHCM_Log(3, "mHCM_CallMainInit: unexcepted msg: mt/st = %d/%d", static_cast<int>(hdr.type),
             static_cast<int>(hdr.subType));
    return -1;
  }
  mHCM_Log(8, "mHCM_CallMainInit: received mtSYSINIT");
  __atomic_store_n(&vHCM_bSysInitFlag, 1, __ATOMIC_RELAXED);
  return 1;
}

int mHCM_CallMain(int) {
  // A handler of this cycle began the wait for the user: the queue waits.
  if (mHAL_ras_WaitingMMI()) return -1;
  uint8_t buf[eMSG_BufHCM] = {};
  const int n = mMSG_RecvHCMNoWiat(buf, sizeof buf);
  if (n < 1 || g_stop) return -1;
  mMSG_MsgHdr hdr;
  memcpy(&hdr, buf, sizeof hdr);
  // An empty header only wakes the loop.
  if (hdr.type == 0 && hdr.subType == 0) return -1;
  const int type = static_cast<int>(hdr.type);
  const int sub = static_cast<int>(hdr.subType);
  mHCM_Log(8, "mHCM_CallMain: message type = %d, message sub type = %d", type, sub);
  if (hdr.type == mtSHUTDOWN) {
    Shutdown();
    return type;
  }
  const bool sysinit_seen = __atomic_load_n(&vHCM_bSysInitFlag, __ATOMIC_RELAXED) != 0;
  if (sysinit_seen == (hdr.type == mtSYSINIT)) {
    mHCM_Log(8,
             "mHCM_CallMain: ignore messages prior to SYSINIT (except SHUTDOWN) and mtSYSINIT "
             "after SYSINIT");
    return -1;
  }
  const Message m{buf, n, hdr};
  for (const TypeRow& t : kTypes) {
    if (t.type != hdr.type) continue;
    mHCM_Log(8, "mHCM_CallMain: received %s", t.name);
    for (const SubTypeRow& s : kSubTypes) {
      if (s.type == hdr.type && s.subType == hdr.subType) {
        mHCM_Log(8, "mHCM_CallMain: received %s", s.name);
        s.action(m);
        return type;
      }
    }
    if (t.other) t.other(m);
    return type;
  }
  mHCM_Log(4, "mHCM_CallMainInit: Received Unknown Message: mt/st = %d/%d", type, sub);
  return -1;
}

void* mHCM_h323Main(void*) {
  pthread_setname_np(pthread_self(), "h323Main");
  mMSG_ClearShutdownPosted();
  SetState(eHCM_WaitSysInit);
  h323_run_count = 0;
  while (!g_stop) {
    switch (State()) {
      case eHCM_WaitSysInit:
        if (mHCM_CallMainInit() == 1) SetState(eHCM_OpenStack);
        break;
      case eHCM_OpenStack:
        OpenStack();
        break;
      case eHCM_Running: {
        mHAL_ras_RunRegExpiry();
        mHAL_Main(mHCM_CallMain);
        int running = eHCM_Running;
        if (mHAL_ras_WaitingMMI())
          __atomic_compare_exchange_n(&h323_main_state, &running, eHCM_WaitUser, false,
                                      __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        break;
      }
      case eHCM_WaitUser: {
        if (!mHAL_ras_RunWaitMMI()) break;
        int waiting = eHCM_WaitUser;
        if (!mHAL_ras_WaitingMMI())
          __atomic_compare_exchange_n(&h323_main_state, &waiting, eHCM_Running, false,
                                      __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        break;
      }
      case eHCM_RestartRequested:
        mHAL_H323Close();
        Wait(kReopenWaitMs);
        SetState(eHCM_OpenStack);
        break;
      case eHCM_ExitRequested:
        mHAL_H323Close();
        Wait(kReopenWaitMs);
        SetState(eHCM_WaitSysInit);
        break;
      default:
        SetState(eHCM_Running);
        break;
    }
  }
  mHAL_ras_Stop_waitRegExpireTask();
  mHAL_H323Close();
  return nullptr;
}

void mHCM_h323Main_Stop(void) {
  {
    std::lock_guard<std::mutex> lk(g_stop_mu);
    g_stop = true;
  }
  g_stop_cv.notify_all();
  mHAL_ras_AbortWaitMMI();
  // Wakes a blocking receive or select on the HCM queue.
  mMSG_MsgHdr wake{};
  mMSG_QueSend(eMSG_QueHCM, &wake, sizeof wake);
}

}  // extern "C"

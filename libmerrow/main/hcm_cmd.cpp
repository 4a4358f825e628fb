#include "libmerrow/main/hcm_cmd.h"

#include <pthread.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/main/hal_api.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hcm_cfg.h"
#include "libmerrow/main/hcm_main.h"
#include "libmerrow/qos/qos_task.h"
#include "libmerrow/shell/cmd_shell.h"

int vHCM_callee = 0;
int vHCM_idledr = 0;
int vHCM_calldr = 0;
int vHCM_cnt = 0;

namespace {

constexpr int kCallGenPriority = 60;
constexpr int kKeyHoldMs = 200;
constexpr int kPollMs = 50;
constexpr int kPolls = 100;
constexpr int kDigitGapMs = 500;

std::mutex g_ops_mu;
HCM_CallMgrOps g_ops;

HCM_CallMgrOps Ops() {
  std::lock_guard<std::mutex> lk(g_ops_mu);
  return g_ops;
}

int Load(const int& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
void Store(int& v, int value) { __atomic_store_n(&v, value, __ATOMIC_RELAXED); }

bool IsActive(const HCM_CallMgrOps& ops) { return ops.isActive != nullptr && ops.isActive(); }

// A press, and 200 milliseconds later the release, of one key.
void PushKey(const HCM_CallMgrOps& ops, uint8_t code) {
  if (ops.storeKey != nullptr) ops.storeKey(kHCM_KeyPress, code);
  mLIB_Delay(kKeyHoldMs);
  if (ops.storeKey != nullptr) ops.storeKey(kHCM_KeyRelease, code);
}

// Polls every 50 milliseconds, at most 100 times, until the call's
// activity is `want`.
bool WaitActive(const HCM_CallMgrOps& ops, bool want) {
  for (int i = 0; i < kPolls; ++i) {
    if (IsActive(ops) == want) return true;
    mLIB_Delay(kPollMs);
  }
  return IsActive(ops) == want;
}

long SetHcmTrace(long level, long, long, long, long, long, long) {
  Store(vHCM_FuncDebug, static_cast<int>(level));
  return 0;
}
long HcmTraceOff(long, long, long, long, long, long, long) {
  Store(vHCM_FuncDebug, -1);
  return 0;
}

long PrintInfo(long, long, long, long, long, long, long) {
  const HCM_Cfg cfg = mHCM_cfg_get();
  printf("%-16s = %s\n", "TX_FILE", cfg.txFile);
  printf("%-16s = %s\n", "RX_FILE", cfg.rxFile);
  printf("%-16s = %d\n", "TX_FLAG", cfg.txFlag);
  printf("%-16s = %d\n", "RX_FLAG", cfg.rxFlag);
  printf("%-16s = %d\n", "WAV_FLAG", cfg.wavFlag);
  fflush(stdout);
  return 0;
}

// The trace levels of every module of the library.
long VoipTraceOn(long level, long, long, long, long, long, long) {
  Store(vHCM_FuncDebug, static_cast<int>(level));
  Store(vHAL_FuncDebug, static_cast<int>(level));
  mQOS_FuncTraceOn(static_cast<int>(level));
  return 0;
}
long VoipTraceOff(long, long, long, long, long, long, long) {
  Store(vHCM_FuncDebug, -1);
  Store(vHAL_FuncDebug, -1);
  mQOS_FuncTraceOff();
  return 0;
}

long SysInit(long, long, long, long, long, long, long) { return mHCM_CmdSysInit(); }
long SpeakerOn(long, long, long, long, long, long, long) {
  return sendAudMsgH(mtSWHOOK, stSPEAKERON, 0);
}
long SpeakerOff(long, long, long, long, long, long, long) {
  return sendAudMsgH(mtSWHOOK, stSPEAKEROFF, 0);
}
long PostDvrx(int argc, const char* const argv[]) {
  return mHCM_CmdPostDvrx(argc > 0 ? argv[0] : "");
}

long Setup(int argc, const char* const argv[]) {
  return mHCM_CmdSetup(argc > 0 ? argv[0] : "");
}
long Release(long, long, long, long, long, long, long) { return mHCM_CmdRelease(); }
long LocalKeys(int argc, const char* const argv[]) {
  return mHCM_CmdLocalKeys(argc > 0 ? argv[0] : nullptr, argc > 1 ? argv[1] : nullptr);
}
long Logoff(long, long, long, long, long, long, long) { return mHCM_CmdLogoff(0); }
long LogoffReset(long, long, long, long, long, long, long) { return mHCM_CmdLogoff(1); }
long StartCallGen(long callee, long idle, long call, long count, long, long, long) {
  return mHCM_CmdStartCallGen(callee, idle, call, count);
}
long StopCallGen(long, long, long, long, long, long, long) { return mHCM_CmdStopCallGen(); }
long MsgTraceOn(long, long, long, long, long, long, long) { return mMSG_TraceOn(); }
long MsgTraceOff(long, long, long, long, long, long, long) { return mMSG_TraceOff(); }

struct Command {
  const char* name;
  void* target;
  int kind;
  int args;
};

template <typename F>
void* Target(F f) {
  return reinterpret_cast<void*>(f);
}

void* CallGen(void*) {
  pthread_setname_np(pthread_self(), "tCallGen");
  const int callee = Load(vHCM_callee);
  const int idle = Load(vHCM_idledr);
  const int call = Load(vHCM_calldr);
  printf("\n\t Callee(extension) = %d", callee);
  printf("\n\t idle duration     = %d sec", idle);
  printf("\n\t Call duration     = %d sec", call);
  printf("\n\t count             = %d\n\n", Load(vHCM_cnt));
  fflush(stdout);
  char number[16];
  snprintf(number, sizeof number, "%d", callee);
  const HCM_CallMgrOps ops = Ops();
  int fails = 0;
  int n = 1;
  for (; n <= Load(vHCM_cnt); ++n) {
    if (ops.setCallGenFlag != nullptr) ops.setCallGenFlag(0);
    mLIB_Delay(idle * 1000);
    printf("\n........try setup cnt = %d\n", n);
    fflush(stdout);
    mHCM_CmdSetup(number);
    mLIB_Delay(call * 1000);
    if (ops.getCallGenFlag == nullptr || ops.getCallGenFlag() == 0) {
      mHCM_Log(0, "[TEST] CallGen setup fail in  %d", n);
      ++fails;
    }
    mHCM_CmdRelease();
    mHCM_Log(0, "[TEST] CallGen fail cnt / setup cnt = %d / %d (%06.2f)", fails, n,
             fails * 100.0 / n);
  }
  const int attempts = n - 1;
  mHCM_Log(0, "[TEST] CallGen test finished!!");
  if (attempts == 0) {
    mHCM_Log(0, "[TEST]  total setup cnt = 0");
  } else {
    mHCM_Log(0, "[TEST] CallGen total fail cnt / total setup cnt = %d / %d (%06.2f)", fails,
             attempts, fails * 100.0 / attempts);
  }
  return nullptr;
}

}  // namespace

extern "C" {

int mHCM_SetCallMgrOps(const HCM_CallMgrOps* ops) {
  std::lock_guard<std::mutex> lk(g_ops_mu);
  g_ops = ops != nullptr ? *ops : HCM_CallMgrOps{};
  return 0;
}

long sendAudMsgH(long type, long subType, long arg) {
  mMSG_MsgHdr msg;
  mMSG_LoadMsgHdr(&msg, static_cast<unsigned>(type), static_cast<unsigned>(subType),
                  static_cast<unsigned>(arg), 0);
  if (mMSG_SendToAAL(&msg, sizeof msg) < 0) {
    mHCM_Log(3, "sendAudMsgH: Failed to send message to AAL");
    return -1;
  }
  mHCM_Log(8, "sendAudMsgH: Sent msg to AAL");
  return 0;
}

long mHCM_CmdSysInit(void) {
  mMSG_MsgHdr msg;
  mMSG_LoadMsgHdr(&msg, mtSYSINIT, 0, 0, 0);
  struct Queue {
    const char* name;
    int (*send)(const void*, int);
  };
  static constexpr Queue kQueues[] = {
      {"HCM", mMSG_SendToHCM}, {"AAL", mMSG_SendToAAL}, {"QOS", mMSG_SendToQOS}};
  long result = 0;
  for (const Queue& q : kQueues) {
    if (q.send(&msg, sizeof msg) < 0) {
      mHCM_Log(3, "mHCM_CmdSysInit: Failed to send SYSINIT message to %s", q.name);
      result = -1;
      continue;
    }
    mHCM_Log(8, "mHCM_CmdSysInit: Sent mtSYSINIT msg to %s", q.name);
  }
  return result;
}

long mHCM_CmdLocalKeys(const char* extension, const char* password) {
  constexpr size_t kExtAt = 24, kExtMax = 13, kPwdAt = 38, kPwdMax = 11;
  if (extension == nullptr || password == nullptr || strnlen(extension, kExtMax + 1) > kExtMax ||
      strnlen(password, kPwdMax + 1) > kPwdMax) {
    mHCM_Log(3, "mHCM_CmdLocalKeys: extension or password missing or too long");
    return -1;
  }
  unsigned char msg[kPwdAt + kPwdMax + 1] = {};
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, mtLOCALKEYS, stLOCKEYSWINFO, 0, 0);
  memcpy(msg, &hdr, sizeof hdr);
  memcpy(msg + kExtAt, extension, strlen(extension));
  memcpy(msg + kPwdAt, password, strlen(password));
  const int sent = mMSG_SendToHCM(msg, sizeof msg);
  explicit_bzero(msg, sizeof msg);
  if (sent < 0) {
    mHCM_Log(3, "mHCM_CmdLocalKeys: Failed to send msg(mtLOCALKEYS/stLOCKEYSWINFO) to HCM");
    return -1;
  }
  // As the registration screen does: the RAS side's wait for the user ends.
  mHAL_api_StopWaitMMI();
  return 0;
}

long mHCM_CmdLogoff(int reset) {
  mMSG_MsgHdr msg;
  mMSG_LoadMsgHdr(&msg, mtCONTROL, reset != 0 ? stRESET : stLOGOFF, 0, 0);
  if (mMSG_SendToHCM(&msg, sizeof msg) < 0) {
    mHCM_Log(3, "mHCM_CmdLogoff: Failed to send msg(mtCONTROL) to HCM");
    return -1;
  }
  return 0;
}

long mHCM_CmdSetup(const char* number) {
  const HCM_CallMgrOps ops = Ops();
  PushKey(ops, kHCM_KeyCall);
  if (!WaitActive(ops, true)) return -1;
  printf("[dial number] : %d\n", atoi(number != nullptr ? number : ""));
  fflush(stdout);
  for (const char* p = number; p != nullptr && *p != '\0'; ++p) {
    mLIB_Delay(kDigitGapMs);
    const int digit = isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : 0;
    PushKey(ops, kHCM_DialKeys[digit]);
  }
  return 0;
}

long mHCM_CmdPostDvrx(const char* hex) {
  constexpr size_t kLengthAt = sizeof(mMSG_MsgHdr);
  constexpr size_t kMaxFrame = eMSG_BufHCM - kLengthAt - 1;
  unsigned char msg[eMSG_BufHCM] = {};
  size_t n = 0;
  const size_t digits = hex != nullptr ? strnlen(hex, 2 * kMaxFrame + 1) : 0;
  bool ok = digits > 0 && digits % 2 == 0 && digits / 2 <= 255 && digits / 2 <= kMaxFrame;
  for (size_t i = 0; ok && i < digits; i += 2) {
    if (!isxdigit(static_cast<unsigned char>(hex[i])) ||
        !isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
      ok = false;
      break;
    }
    const char pair[3] = {hex[i], hex[i + 1], '\0'};
    msg[kLengthAt + 1 + n++] = static_cast<unsigned char>(strtoul(pair, nullptr, 16));
  }
  if (!ok) {
    mHCM_Log(3, "mHCM_CmdPostDvrx: the frame is an even number of hex digits, at most 255 octets");
    return -1;
  }
  mMSG_MsgHdr hdr;
  mMSG_LoadMsgHdr(&hdr, mtDVRX, stFRAME, 0, 0);
  memcpy(msg, &hdr, sizeof hdr);
  msg[kLengthAt] = static_cast<unsigned char>(n);
  if (mMSG_SendToHCM(msg, sizeof msg) < 0) {
    mHCM_Log(3, "mHCM_CmdPostDvrx: Failed to send msg(mtDVRX/stFRAME) to HCM");
    return -1;
  }
  return 0;
}

long mHCM_CmdRelease(void) {
  const HCM_CallMgrOps ops = Ops();
  PushKey(ops, kHCM_KeyEnd);
  return WaitActive(ops, false) ? 0 : -1;
}

long mHCM_CmdStartCallGen(long callee, long idle, long call, long count) {
  Store(vHCM_callee, static_cast<int>(callee));
  Store(vHCM_idledr, static_cast<int>(idle));
  Store(vHCM_calldr, static_cast<int>(call));
  Store(vHCM_cnt, static_cast<int>(count));
  pthread_attr_t attr;
  pthread_t thread;
  if (mTSK_Init(&attr, kCallGenPriority, mTSK_FIFO, 0) != 0 ||
      mTSK_Spawn(&thread, &attr, CallGen, nullptr) != 0) {
    mHCM_Log(0, "mHCM_CmdStartCallGen: pthread_create(tCallGen) error");
    return -1;
  }
  return 0;
}

long mHCM_CmdStopCallGen(void) {
  Store(vHCM_cnt, 0);
  return 0;
}

int mHCM_CmdAdd(void) {
  static const Command kCommands[] = {
      {"hcm_trace_on", Target(SetHcmTrace), eCMD_Function, 1},
      {"hctn", Target(SetHcmTrace), eCMD_Function, 1},
      {"hcm_trace_off", Target(HcmTraceOff), eCMD_Function, 0},
      {"hctf", Target(HcmTraceOff), eCMD_Function, 0},
      {"hcm_print_info", Target(PrintInfo), eCMD_Function, 0},
      {"msg_trace_on", Target(MsgTraceOn), eCMD_Function, 0},
      {"mtn", Target(MsgTraceOn), eCMD_Function, 0},
      {"msg_trace_off", Target(MsgTraceOff), eCMD_Function, 0},
      {"mtf", Target(MsgTraceOff), eCMD_Function, 0},
      {"voip_trace_on", Target(VoipTraceOn), eCMD_Function, 1},
      {"vtn", Target(VoipTraceOn), eCMD_Function, 1},
      {"voip_trace_off", Target(VoipTraceOff), eCMD_Function, 0},
      {"vtf", Target(VoipTraceOff), eCMD_Function, 0},
      {"si", Target(SysInit), eCMD_Function, 0},
      {"hf", Target(SpeakerOn), eCMD_Function, 0},
      {"hn", Target(SpeakerOff), eCMD_Function, 0},
      {"cs", Target(Setup), eCMD_TextFunction, 1},
      {"hcm_dvrx", Target(PostDvrx), eCMD_TextFunction, 1},
      {"cr", Target(Release), eCMD_Function, 0},
      {"login", Target(LocalKeys), eCMD_TextFunction, 2},
      {"logoff", Target(Logoff), eCMD_Function, 0},
      {"logoff_reset", Target(LogoffReset), eCMD_Function, 0},
      {"cg_start", Target(StartCallGen), eCMD_Function, 4},
      {"cg_stop", Target(StopCallGen), eCMD_Function, 0},
  };
  for (const Command& c : kCommands) mCMD_Add(c.name, c.target, c.kind, c.args);
  return 0;
}

}  // extern "C"

#include "libmerrow/main/hal_cmd.h"

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/main/hal_api.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/h323/transport/hal_ping.h"
#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/shell/cmd_shell.h"

namespace {

constexpr int kPingTestCount = 2;
constexpr int kPingTestInterval = 10;
// Below it an argument is a typed number, not a text's address.
constexpr long kSmallNumber = 4096;

long HalTraceOn(long level, long, long, long, long, long, long) {
  __atomic_store_n(&vHAL_FuncDebug, static_cast<int>(level), __ATOMIC_RELAXED);
  return 0;
}
long HalTraceOff(long, long, long, long, long, long, long) {
  __atomic_store_n(&vHAL_FuncDebug, -1, __ATOMIC_RELAXED);
  return 0;
}
long PrintInfo(long, long, long, long, long, long, long) {
  mHAL_PrintInfo();
  return 0;
}
long ShowGkList(long, long, long, long, long, long, long) {
  mHAL_h323_showGKList();
  return 0;
}
long ShowRasState(long, long, long, long, long, long, long) { return mHAL_ShowRASState(); }
long SetPrt(long seconds, long, long, long, long, long, long) {
  mHAL_ras_SetPeriodicRegTimer(static_cast<int>(seconds));
  return 0;
}
long NsmTest(long type, long, long, long, long, long, long) { return mHAL_NSMTest(type); }
// "on" or "off" (or 1 and 0).
int OnOff(long text) {
  if (text >= 0 && text < kSmallNumber) return text != 0 ? 1 : 0;
  const char* t = reinterpret_cast<const char*>(text);
  return t[0] == 'o' && t[1] == 'n' && t[2] == '\0' ? 1 : 0;
}
long PingDebug(long on, long, long, long, long, long, long) {
  mHAL_pgdebug(OnOff(on));
  return 0;
}
long TrDebug(long on, long, long, long, long, long, long) {
  mHAL_Trdebug(OnOff(on));
  return 0;
}
long PingTest(long address, long, long, long, long, long, long) {
  if (address == 0) return -1;
  return mHAL_rPing(reinterpret_cast<const char*>(address), kPingTestCount, kPingTestInterval);
}
long TrTest(long address, long, long, long, long, long, long) {
  if (address == 0) return -1;
  return mHAL_startTraceroute(reinterpret_cast<const char*>(address), 0);
}
long WmmTest(long mode, long, long, long, long, long, long) {
  gWMMMode = static_cast<int>(mode);
  return 0;
}

struct Command {
  const char* name;
  mCMD_Function target;
  int args;
};

}  // namespace

extern "C" {

long mHAL_ShowRASState(void) {
  const int state = __atomic_load_n(&mHAL_ras_getEndpointInfo()->currentState, __ATOMIC_RELAXED);
  if (state < CURRENT_STATE_IDLE || state > CURRENT_STATE_KEEPALIVE_ERR) return 0;
  mHAL_Log(8, "mHAL_GetRASStatus:current RAS state is %s(%d)", mHAL_ras_StateName(state), state);
  return 0;
}

long mHAL_NSMTest(long type) {
  mHAL_api_setSwitchInfoRequestType(static_cast<int>(type));
  mMSG_MsgHdr msg;
  mMSG_LoadMsgHdr(&msg, mtCONTROL, stFEATBTN, 0, 0);
  if (mMSG_SendToHCM(&msg, sizeof msg) < 0) {
    mHAL_Log(3, "mHAL_NSMTest: Failed to send msg(mtCONTROL/stFEATBTN) to HCM");
    return -1;
  }
  mHAL_Log(8, "mHAL_NSMTest: msg(mtCONTROL/stFEATBTN) sent, length = %d",
           static_cast<int>(sizeof msg));
  return 0;
}

int mHAL_CmdAdd(void) {
  static const Command kCommands[] = {
      {"hal_trace_on", HalTraceOn, 1},     {"hatn", HalTraceOn, 1},
      {"hal_trace_off", HalTraceOff, 0},   {"hatf", HalTraceOff, 0},
      {"hal_print_info", PrintInfo, 0},    {"hal_ping_debug", PingDebug, 1},
      {"hal_tr_debug", TrDebug, 1},        {"hal_show_gklist", ShowGkList, 0},
      {"hal_show_rasstate", ShowRasState, 0}, {"hal_set_prt", SetPrt, 1},
      {"hal_ping_test", PingTest, 1},      {"hal_tr_test", TrTest, 1},
      {"hal_nsm_test", NsmTest, 1},        {"hal_wmm_test", WmmTest, 1},
  };
  for (const Command& c : kCommands) {
    mCMD_Add(c.name, reinterpret_cast<void*>(c.target), eCMD_Function, c.args);
  }
  return 0;
}

}  // extern "C"

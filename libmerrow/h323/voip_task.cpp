#include "libmerrow/h323/voip_task.h"

#include <pthread.h>

#include "libmerrow/foundation/media_qos_ops.h"
#include "libmerrow/foundation/merrow_log.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/shell/cmd_shell.h"
#include "platform/os/os.h"

namespace {

constexpr int kCmdTaskPriority = 84;

// The accounts of the shell; their passwords are shell settings.
struct Account {
  const char* id;
  const char* setting;
  int level;
};
constexpr Account kAccounts[] = {
    {"dadmin", "dadmin_password", 1},
    {"list", "list_password", 2},
};

// The modules' shell registrations, in the order they are made.
using Registration = int (*)(void);
constexpr Registration kRegistrations[] = {
    mHCM_CmdAdd,
    mCMD_PlatformInit,
};

}  // namespace

extern "C" {

int mHCM_CmdAdd(void) {
  mCMD_Add("msg_trace_on", reinterpret_cast<void*>(mMSG_TraceOn), eCMD_Function, 0);
  mCMD_Add("mtn", reinterpret_cast<void*>(mMSG_TraceOn), eCMD_Function, 0);
  mCMD_Add("msg_trace_off", reinterpret_cast<void*>(mMSG_TraceOff), eCMD_Function, 0);
  mCMD_Add("mtf", reinterpret_cast<void*>(mMSG_TraceOff), eCMD_Function, 0);
  return 0;
}

void* tCmdTask(void*) {
  pthread_setname_np(pthread_self(), "tCmdTask");
  mCMD_Init();
  for (const Account& a : kAccounts) {
    char password[eCMD_UserField] = {};
    if (mCMD_GetSetting(a.setting, password, sizeof password) == 0) {
      mCMD_AddUser(a.id, password, a.level);
    }
    volatile char* p = password;  // the copy does not outlive the call
    for (size_t i = 0; i < sizeof password; ++i) p[i] = 0;
  }
  mCMD_PromptSet("KLD_T3920> ");
  for (Registration r : kRegistrations) r();
  mCMD_Task("unix", 0, nullptr);
  return nullptr;
}

int VoIPTask_Start_h323(void) {
  // The one place the media sockets get their QoS operations: the
  // foundation's defaults (no DSCP configured, no Wi-Fi multimedia
  // conversion, no QoS filter).
  mAAL_SetQosOps(&kAAL_DefaultQosOps);
  pthread_attr_t attr;
  pthread_t thread;
  if (mTSK_Init(&attr, kCmdTaskPriority, mTSK_FIFO, 0) != 0 ||
      mTSK_Spawn(&thread, &attr, tCmdTask, nullptr) != 0) {
    mLOG_Syslog(3, "VoIPTask_Start_h323: cannot start tCmdTask");
    plat::os::RequestSystemStop();  // the phone restart
    return -1;
  }
  return 0;
}

}  // extern "C"

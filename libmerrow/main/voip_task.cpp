/*
 * Starts and stops the library's four threads and supplies the body of the shell one. Starting
 * installs the media sockets' QoS operations before anything is spawned, then walks a table of
 * entries and priorities. Stopping uses a separate request or queue message for each thread. The
 * shell task loads its accounts and the modules' registrations before it enters the command loop.
 */
#include "libmerrow/main/voip_task.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "libmerrow/audio/audio_cmd.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/foundation/media_qos_ops.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/main/hal_cmd.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/main/hcm_cmd.h"
#include "libmerrow/main/hcm_main.h"
#include "libmerrow/qos/qos_task.h"
#include "libmerrow/shell/cmd_shell.h"

namespace {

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
    mHAL_CmdAdd,
    mAAL_CmdAdd,
    mQOS_CmdAdd,
    mDAL_CmdAdd,
    mCMD_NetworkInit,
    mCMD_PlatformInit,
};

struct Thread {
  const char* name;
  void* (*entry)(void*);
  int priority;
};
constexpr Thread kThreads[] = {
    {"h323Main", mHCM_h323Main, 84},
    {"tAudio", tAudio, 87},
    {"tQos", tQos, 81},
    {"tCmdTask", tCmdTask, 84},
};

}  // namespace

extern "C" {

void* tCmdTask(void*) {
  pthread_setname_np(pthread_self(), "tCmdTask");
  mCMD_Init();
  for (const Account& a : kAccounts) {
    char password[eCMD_UserField] = {};
    // A setting that cannot be read skips its account, so the zeroed buffer is not registered as a
    // password.
    if (mCMD_GetSetting(a.setting, password, sizeof password) == 0) {
      mCMD_AddUser(a.id, password, a.level);
    }
    volatile char* p = password;  // the copy does not outlive the call
    // The volatile pointer keeps the compiler from dropping these stores as dead, since nothing
    // reads the buffer afterwards.
    for (size_t i = 0; i < sizeof password; ++i) p[i] = 0;
  }
  mCMD_PromptSet("KLD_T3920> ");
  for (Registration r : kRegistrations) r();
  mCMD_Task("unix", 0, nullptr);
  return nullptr;
}

int VoIPTask_Start_h323(void) {
  // The one place the media sockets get their QoS operations: the
  // configured audio DSCP, its Wi-Fi multimedia conversion, and the QoS
  // task's filter of received RTP.
  mAAL_QosOps ops;
  ops.getDSCPaudio = [] { return static_cast<int>(mHAL_init_getDSCPaudio()); };
  ops.getWMMConversion = mHAL_api_getWMMConversion;
  ops.filterHook = QosFilterHook;
  mAAL_SetQosOps(&ops);
  // The SYSINIT flag is cleared before this call has spawned h323Main, so the reset cannot race
  // with the new task.
  mHCM_h323Main_Init();
  int result = 0;
  // One failed spawn does not end the loop: the remaining threads are still tried, and result
  // stays -1.
  for (const Thread& t : kThreads) {
    pthread_attr_t attr;
    pthread_t thread;
    if (mTSK_Init(&attr, t.priority, mTSK_FIFO, 0) != 0 ||
        mTSK_Spawn(&thread, &attr, t.entry, nullptr) != 0) {
      mHCM_Log(0, "VoIPTask_Start_h323: pthread_create(%s) error", t.name);
      Net0_Do_Restart_Phone("a call-manager thread could not be created");
      result = -1;
    }
  }
  return result;
}

void VoIPTask_Stop_h323(void) {
  mAAL_AudioTaskStop();
  mHCM_h323Main_Stop();
  // The audio task's stop request is made before this message is queued, so a receive that the
  // message ends finds the request already in place.
  mMSG_MsgHdr wake{};
  mMSG_QueSend(eMSG_QueAAL, &wake, sizeof wake);
  mMSG_MsgHdr shutdown{};
  mMSG_LoadMsgHdr(&shutdown, mtSHUTDOWN, 0, 0, 0);
  mMSG_QueSend(eMSG_QueQOS, &shutdown, sizeof shutdown);
  mCMD_Stop();
}

}  // extern "C"

// The start sequence: wireless interface, host name, call-manager queues,
// call-control front end, hardware and kernel, call-manager library, audio
// manager, then the console. The kernel's task 0 completes the start once
// everything waits.
#include "handset_app/kld_main/system_start.h"

#include <cstdio>
#include <cstdlib>

#include "handset_app/console/console.h"
#include "handset_app/files/fss.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/interim/interim_services.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/voip_task.h"
#include "platform/os/os.h"

namespace {

// The file-server start-up that the kernel start runs after the mutexes.
void FileServerStartup(const HwFsStartRecord*) { Fs00_00FileSystemInit(); }

}  // namespace

void SystemStart() {
  wlcd_find_interface();  // a missing interface is reported there
  static const char kHostName[] = "localhost";
  plat::os::SetHostName(kHostName, sizeof kHostName - 1);
  if (mMSG_MakeQue() < 0) {
    printf("queue make error!!\n");
    fflush(stdout);
    exit(1);
  }
  CallMgr_Start();
  hw_SetFileServerStartup(FileServerStartup);
  hw_StartHardware();
  VoIPTask_Start_h323();
  IPTkvdInit();
  console_Start();  // commands on standard input, when there is one
}

// The handset's main program. The platform start-up (plat_start) has set
// the root folder, started the board and loaded the modules before main.
// main makes the process memory-resident and real-time (recorded, applied
// only with boot --realtime), installs the fatal-signal report, runs the
// start sequence once and then waits for a signal; when one comes, it asks
// init to stop the system.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "handset_app/kld_main/fatal_signal.h"
#include "handset_app/kld_main/system_start.h"
#include "handset_app/din/thread_tables.h"
#include "platform/os/os.h"

int main() {
  // Unbuffered from the start: the debug shell's session asks for it again
  // while tasks print, which then changes no buffer under them.
  setvbuf(stdout, nullptr, _IONBF, 0);
  ga_NonRtkThreadId[0].store(static_cast<int32_t>(getpid()));
  plat::os::LockAllMemory(MCL_CURRENT | MCL_FUTURE);
  plat::os::SetProcessScheduler(SCHED_FIFO, sched_get_priority_max(SCHED_FIFO));

  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);

  InstallFatalSignalHandlers();

  // Children never become zombies.
  struct sigaction chld {};
  chld.sa_handler = SIG_IGN;
  chld.sa_flags = SA_NOCLDWAIT;
  sigemptyset(&chld.sa_mask);
  sigaction(SIGCHLD, &chld, nullptr);

  SystemStart();

  sigset_t none;
  sigemptyset(&none);
  sigsuspend(&none);
  plat::os::RequestSystemStop();
  for (;;) sleep(1);
}

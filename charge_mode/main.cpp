// The charge-mode program. The platform start-up (plat_start) has set
// the root folder, started the board and loaded the modules before main.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "charge_mode/chg/charge.h"

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const chg::Ending ending = chg::chg_Main();
  std::fflush(nullptr);
  // The threads are still in their loops: the program ends as an exec
  // would end it, without tearing down what they use.
  switch (ending) {
    case chg::Ending::kHandedOver: {
      // The normal start takes this program's place: init stops it.
      int sig = 0;
      sigwait(&stop, &sig);
      _exit(0);
    }
    case chg::Ending::kExecFailed:
      _exit(1);
    case chg::Ending::kNoDisplay:
      _exit(255);
  }
  _exit(1);
}

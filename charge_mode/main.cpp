// The charge-mode program. The platform start-up (plat_start) has set
// the root folder, started the board and loaded the modules before main.
#include <pthread.h>
#include <signal.h>

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}

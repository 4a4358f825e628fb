#include "kvd/kvdprop/kvd_prop.h"

#include "kvd/kvdprop/kvd_seams.h"

extern "C" {

kvd::KVD_PROP kvdProp;
int kvdDebugTrace;
kvd::KVD_SEAMS kvdSeams;

unsigned long kvdCopyToUser(void __user* to, const void* from, unsigned long n) {
  if (n == 0) return 0;
  return copy_to_user(to, from, n) != 0 ? n : 0;
}

unsigned long kvdCopyFromUser(void* to, const void __user* from, unsigned long n) {
  if (n == 0) return 0;
  if (copy_from_user(to, from, n) != 0) {
    memset(to, 0, n);
    return n;
  }
  return 0;
}

void kvdAssertFailed(const char* expr, const char* file, int line) {
  printk("KVD/Tonware Assertion failed: %s, file %s, line %d\n", expr, file, line);
  for (;;) msleep(1000);
}
}

// kmoddep: a module that needs a symbol kmodtest exports.
#include "tests/platform/kernel/testmod/kmodtest.h"

#include "platform/kernel/kapi.h"

namespace {

int __init kmoddep_init() {
  printk(KERN_INFO "kmoddep: kmodtest counter %d\n", kmodtest_counter_get());
  return 0;
}

void __exit kmoddep_exit() {}

}  // namespace

module_init(kmoddep_init);
module_exit(kmoddep_exit);
MODULE_LICENSE("Proprietary");

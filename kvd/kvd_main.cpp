// kvd: the endpoint driver, character device major 241 (/dev/kvd0).
#include "platform/kernel/kapi.h"

namespace {

constexpr unsigned kKvdMajor = 241;
constexpr const char* kKvdName = "endpoint";

int kvd_open(struct inode* inode, struct file* filp) { return 0; }

int kvd_release(struct inode* inode, struct file* filp) { return 0; }

const struct file_operations kvd_fops = {
    .read = nullptr,
    .write = nullptr,
    .poll = nullptr,
    .ioctl = nullptr,
    .mmap = nullptr,
    .open = kvd_open,
    .release = kvd_release,
};

int __init kvd_init() {
  int rc = register_chrdev(kKvdMajor, kKvdName, &kvd_fops);
  if (rc < 0) {
    printk(KERN_ERR "kvd: cannot register major %u (%d)\n", kKvdMajor, rc);
    return rc;
  }
  return 0;
}

void __exit kvd_exit() { unregister_chrdev(kKvdMajor, kKvdName); }

}  // namespace

module_init(kvd_init);
module_exit(kvd_exit);
MODULE_LICENSE("Proprietary");
MODULE_DESCRIPTION("endpoint driver");

// chimora: the ringtone driver, character device major 250 (/dev/chimora).
#include "platform/kernel/kapi.h"

namespace {

constexpr unsigned kChimoraMajor = 250;
constexpr const char* kChimoraName = "chimora";

int chimora_open(struct inode* inode, struct file* filp) { return 0; }

int chimora_release(struct inode* inode, struct file* filp) { return 0; }

const struct file_operations chimora_fops = {
    .read = nullptr,
    .write = nullptr,
    .poll = nullptr,
    .ioctl = nullptr,
    .mmap = nullptr,
    .open = chimora_open,
    .release = chimora_release,
};

int __init chimora_init() {
  int rc = register_chrdev(kChimoraMajor, kChimoraName, &chimora_fops);
  if (rc < 0) {
    printk(KERN_ERR "chimora: cannot register major %u (%d)\n", kChimoraMajor, rc);
    return rc;
  }
  return 0;
}

void __exit chimora_exit() { unregister_chrdev(kChimoraMajor, kChimoraName); }

}  // namespace

module_init(chimora_init);
module_exit(chimora_exit);
MODULE_LICENSE("Proprietary");
MODULE_DESCRIPTION("ringtone driver");

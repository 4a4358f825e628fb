// Character devices: file operations, the file and inode a driver sees,
// poll tables and mmap. Device nodes are made with plat::kernel::MakeNode
// (loader.h); opening one reaches the operations registered for its major.
#pragma once

#include <fcntl.h>
#include <poll.h>

#include "platform/kernel/kmem.h"
#include "platform/kernel/ktypes.h"
#include "platform/kernel/kwait.h"

#define MINORBITS 20
#define MINORMASK ((1U << MINORBITS) - 1)
#define MAJOR(dev) (static_cast<unsigned int>((dev) >> MINORBITS))
#define MINOR(dev) (static_cast<unsigned int>((dev) & MINORMASK))
#define MKDEV(ma, mi) ((static_cast<dev_t>(ma) << MINORBITS) | static_cast<dev_t>(mi))

// Majors 1..MAX_CHRDEV - 1; register_chrdev(0, ...) hands out free ones from
// the top down.
#define MAX_CHRDEV 255

struct inode {
  dev_t i_rdev;
};

inline unsigned int iminor(const struct inode* i) { return MINOR(i->i_rdev); }
inline unsigned int imajor(const struct inode* i) { return MAJOR(i->i_rdev); }

#define FMODE_READ 1U
#define FMODE_WRITE 2U

struct file_operations;

// One open of a device node.
struct file {
  unsigned int f_flags;  // the open flags (O_NONBLOCK, O_RDWR, ...)
  unsigned int f_mode;   // FMODE_READ / FMODE_WRITE
  loff_t f_pos;
  const struct file_operations* f_op;
  void* private_data;  // the driver's, null at open
  void* plat_open_;    // the platform's record of the open
};

typedef struct poll_table_struct {
  struct file* plat_file_;
} poll_table;

// Makes a wake-up of q re-read the readiness of filp (for as long as filp
// is open). Does nothing without a table.
void poll_wait(struct file* filp, wait_queue_head_t* q, poll_table* p);

typedef unsigned long pgprot_t;

// The mapping asked for by mmap. It starts at 0 and is vm_end bytes long; a
// driver backs it with remap_pfn_range.
struct vm_area_struct {
  unsigned long vm_start;
  unsigned long vm_end;
  unsigned long vm_pgoff;  // offset asked for, in pages
  unsigned long vm_flags;
  pgprot_t vm_page_prot;
  void* vm_private_data;
  void* plat_kaddr_;  // the kernel memory handed out
};

inline unsigned long virt_to_phys(const volatile void* p) { return reinterpret_cast<unsigned long>(p); }
// Backs the whole of vma with the kernel memory at pfn << PAGE_SHIFT (a
// page-aligned buffer: see kmalloc). The user sees that very memory.
int remap_pfn_range(struct vm_area_struct* vma, unsigned long addr, unsigned long pfn, unsigned long size,
                    pgprot_t prot);

// The operations of a driver, in the order designated initializers must
// follow. A missing open or release succeeds; a missing read or write is
// -EINVAL, ioctl -ENOTTY, mmap -ENODEV; a missing poll means always ready.
// Every operation returns 0 or a count, or -errno, which the caller sees as
// errno (release's result is dropped: a close succeeds). (The members default
// to null, so designated initializers may leave any out.)
struct file_operations {
  ssize_t (*read)(struct file* filp, char __user* buf, size_t count, loff_t* ppos) = nullptr;
  ssize_t (*write)(struct file* filp, const char __user* buf, size_t count, loff_t* ppos) = nullptr;
  unsigned int (*poll)(struct file* filp, poll_table* wait) = nullptr;
  int (*ioctl)(struct inode* inode, struct file* filp, unsigned int cmd, unsigned long arg) = nullptr;
  int (*mmap)(struct file* filp, struct vm_area_struct* vma) = nullptr;
  int (*open)(struct inode* inode, struct file* filp) = nullptr;
  int (*release)(struct inode* inode, struct file* filp) = nullptr;
};

// Registers fops under major (0: a free major is chosen). Returns the major,
// -EBUSY when it is taken (or none is free), -EINVAL for a bad one.
int register_chrdev(unsigned int major, const char* name, const struct file_operations* fops);
// 0, or -EINVAL when major is not registered under that name.
int unregister_chrdev(unsigned int major, const char* name);

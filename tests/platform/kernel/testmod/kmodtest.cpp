// kmodtest: a small module exercising the kernel API: a character device
// with a read queue fed by a kernel thread and by a timer and its tasklet,
// size-checked ioctls, poll, mmap, sysctl entries and a /proc entry.
#include <cstdio>

#include "tests/platform/kernel/testmod/kmodtest.h"

#include "platform/kernel/kapi.h"

namespace {

// Keeps one device's state in st: a ring of integers that producers fill and KRead drains. An
// ioctl adds to feed and ups a semaphore, on which Worker queues counter values; another arms a
// timer whose tasklet queues -1. Both wake readq, where readers and poll wait. The spinlock guards
// the ring, feed and opens. Init builds the state before it registers the device, and exit stops
// the worker, the timer and the tasklet before it frees anything.
int major = kKmodtestMajor;
int start = 0;  // first value of the counter
int fail = 0;   // init returns it when non-zero
// An array and not a literal, since tag is a pointer to writable characters.
char default_tag[] = "plain";
char* tag = default_tag;
module_param(major, int, 0444);
module_param(start, int, 0444);
module_param(fail, int, 0444);
module_param(tag, charp, 0444);

struct State {
  spinlock_t lock;
  int ring[kKmodtestQueueLen];
  // Index of the oldest value; the next free slot is count places further on, modulo the length.
  int head;
  int count;
  int feed;  // values the worker still has to queue
  int opens;
  wait_queue_head_t readq;
  // Upped once for each accepted feed request, not once for each value.
  struct semaphore work;
  struct completion started;
  struct completion stopped;
  // The worker's pid, or a negative error if it did not start.
  int pid;
  struct timer_list tick;
  struct tasklet_struct tasklet;
  // What in_softirq() said in the latest run of the timer; the next field does the same for the
  // tasklet.
  int timer_in_softirq;
  int tasklet_in_softirq;
  int timer_runs;
  int tasklet_runs;
};

State st;
// The one page that user programs can map; its start holds kKmodtestPageMagic.
unsigned char* shared_page;
// The last value the worker produced. The sysctl entry can change it, and the worker counts on
// from there.
int counter;
int levels[3];
char version[32];
struct ctl_table_header* sysctl_header;

ctl_table kmodtest_table[] = {
    {1, "counter", &counter, sizeof(int), 0644, nullptr, &proc_dointvec},
    {2, "version", version, sizeof(version), 0444, nullptr, &proc_dostring},
    {3, "levels", levels, sizeof(levels), 0644, nullptr, &proc_dointvec},
    {},
};

ctl_table kmodtest_root[] = {
    {100, "kmodtest", nullptr, 0, 0555, kmodtest_table, nullptr},
    {},
};

// Lock held.
void Push(int v) {
  // A full ring drops the new value and keeps the old ones.
  if (st.count == kKmodtestQueueLen) return;
  // With head on the last slot and count 1, the value wraps to slot 0.
  st.ring[(st.head + st.count) % kKmodtestQueueLen] = v;
  ++st.count;
}

// Takes the lock itself, so it must not be called with the lock held.
int Queued() {
  unsigned long flags;
  spin_lock_irqsave(&st.lock, flags);
  int n = st.count;
  spin_unlock_irqrestore(&st.lock, flags);
  return n;
}

int Worker(void*) {
  daemonize("kmodtestd");
  // daemonize blocks signals; without this the SIGTERM from kmodtest_exit would have no effect and
  // the unload would wait forever on stopped.
  allow_signal(SIGTERM);
  complete(&st.started);
  for (;;) {
    // Non-zero means a signal cut the wait short, the only way out of this loop.
    if (down_interruptible(&st.work) != 0) break;
    unsigned long flags;
    spin_lock_irqsave(&st.lock, flags);
    // Drains all that is owed at once. With counter at 0 and feed at 3 it queues 1, 2 and 3. If
    // two requests were drained together, the second pass finds feed at 0 and adds nothing.
    for (; st.feed > 0; --st.feed) Push(++counter);
    spin_unlock_irqrestore(&st.lock, flags);
    wake_up_interruptible(&st.readq);
  }
  printk(KERN_INFO "kmodtest: worker stops\n");
  // The last act of the thread, because kmodtest_exit goes on to tear down the module once stopped
  // completes.
  complete_and_exit(&st.stopped, 0);
}

void TickTasklet(unsigned long) {
  st.tasklet_in_softirq = in_softirq();
  ++st.tasklet_runs;
  unsigned long flags;
  spin_lock_irqsave(&st.lock, flags);
  Push(-1);
  // Woken with the lock held: poll takes it too.
  wake_up_interruptible(&st.readq);
  spin_unlock_irqrestore(&st.lock, flags);
}

// Queues nothing itself; the tasklet it schedules does, and wakes the readers.
void TickTimer(unsigned long) {
  st.timer_in_softirq = in_softirq();
  ++st.timer_runs;
  tasklet_schedule(&st.tasklet);
}

int KOpen(struct inode* inode, struct file* filp) {
  if (iminor(inode) != 0) return -ENODEV;
  unsigned long flags;
  spin_lock_irqsave(&st.lock, flags);
  ++st.opens;
  spin_unlock_irqrestore(&st.lock, flags);
  filp->private_data = &st;
  return 0;
}

int KRelease(struct inode*, struct file*) {
  unsigned long flags;
  spin_lock_irqsave(&st.lock, flags);
  --st.opens;
  spin_unlock_irqrestore(&st.lock, flags);
  return 0;
}

// Hands out whole 32-bit values and removes them from the ring. It blocks until there is at least
// one, then returns what is there without waiting to fill the buffer.
ssize_t KRead(struct file* filp, char __user* buf, size_t count, loff_t*) {
  if (count < sizeof(int32_t)) return -EINVAL;
  int out[kKmodtestQueueLen];
  size_t n = 0;
  unsigned long flags;
  for (;;) {
    spin_lock_irqsave(&st.lock, flags);
    // Leaves the loop with the lock still held, so the values seen here cannot be taken by another
    // reader before the drain below.
    if (st.count > 0) break;
    spin_unlock_irqrestore(&st.lock, flags);
    if ((filp->f_flags & O_NONBLOCK) != 0) return -EAGAIN;
    // The lock has to be free here, as Queued takes it. Another reader may empty the ring after
    // the wake-up, so the loop checks again under the lock.
    if (wait_event_interruptible(st.readq, Queued() > 0) != 0) return -ERESTARTSYS;
  }
  // A count of 10 has room for 2 values, so the call returns 8.
  while (st.count > 0 && n < count / sizeof(int32_t)) {
    out[n++] = st.ring[st.head];
    st.head = (st.head + 1) % kKmodtestQueueLen;
    --st.count;
  }
  spin_unlock_irqrestore(&st.lock, flags);
  // The values went to a local array first, so the user copy, which may sleep, runs without the
  // spinlock.
  if (copy_to_user(buf, out, n * sizeof(int32_t)) != 0) return -EFAULT;
  return static_cast<ssize_t>(n * sizeof(int32_t));
}

unsigned int KPoll(struct file* filp, poll_table* wait) {
  // Registered before the queue is checked, so a value pushed in between still wakes the poller.
  poll_wait(filp, &st.readq, wait);
  unsigned int mask = POLLOUT | POLLWRNORM;
  if (Queued() > 0) mask |= POLLIN | POLLRDNORM;
  return mask;
}

// Reads the size word of a user structure and checks it against the
// command's and the structure's.
int CheckSize(unsigned int cmd, unsigned long arg, size_t want) {
  uint32_t size;
  // Reading the size word first makes a bad pointer -EFAULT, even when the command's size is wrong
  // too.
  if (get_user(size, reinterpret_cast<uint32_t __user*>(arg)) != 0) return -EFAULT;
  if (_IOC_SIZE(cmd) != want || size != want) return -EINVAL;
  return 0;
}

// Does no work; it exists so that the IRQ ioctl has a handler to register.
irqreturn_t KIrq(int irq, void* dev_id, struct pt_regs* regs) { return IRQ_HANDLED; }

int KIoctl(struct inode*, struct file*, unsigned int cmd, unsigned long arg) {
  if (_IOC_TYPE(cmd) != KMODTEST_IOC_MAGIC) return -ENOTTY;
  void __user* uptr = reinterpret_cast<void __user*>(arg);
  unsigned long flags;
  // By number: a wrong size in the request is EINVAL, not an unknown request.
  switch (_IOC_NR(cmd)) {
    case _IOC_NR(KMODTEST_IOC_INFO): {
      if (int r = CheckSize(cmd, arg, sizeof(kmodtest_info))) return r;
      kmodtest_info info{};
      info.size = sizeof info;
      info.major = major;
      // One locked section, so that counter, queued and opens belong to the same moment.
      spin_lock_irqsave(&st.lock, flags);
      info.counter = counter;
      info.queued = st.count;
      info.opens = st.opens;
      spin_unlock_irqrestore(&st.lock, flags);
      info.thread_pid = st.pid;
      return copy_to_user(uptr, &info, sizeof info) != 0 ? -EFAULT : 0;
    }
    case _IOC_NR(KMODTEST_IOC_FEED): {
      if (int r = CheckSize(cmd, arg, sizeof(kmodtest_feed))) return r;
      kmodtest_feed feed;
      if (copy_from_user(&feed, uptr, sizeof feed) != 0) return -EFAULT;
      // Checked before the sum below, so that a huge or negative count can neither overflow it nor
      // pass as room.
      if (feed.count < 1 || feed.count > kKmodtestQueueLen) return -EINVAL;
      spin_lock_irqsave(&st.lock, flags);
      // Counts values promised but not yet queued as well: with 2 in the ring and 1 still owed, a
      // request may ask for the queue length less 3.
      bool room = st.count + st.feed + feed.count <= kKmodtestQueueLen;
      if (room) st.feed += feed.count;
      spin_unlock_irqrestore(&st.lock, flags);
      if (!room) return -ENOSPC;
      up(&st.work);
      return 0;
    }
    case _IOC_NR(KMODTEST_IOC_TICK):
      // The argument is a delay in jiffies, not a pointer, so there is no size word and the whole
      // command is compared.
      if (cmd != KMODTEST_IOC_TICK || arg > kKmodtestMaxTick) return -EINVAL;
      // Moves a timer that is already pending, so two quick requests can end in one tick.
      mod_timer(&st.tick, jiffies + arg);
      return 0;
    case _IOC_NR(KMODTEST_IOC_IRQ):
      if (cmd != KMODTEST_IOC_IRQ) return -EINVAL;
      return request_irq(static_cast<unsigned int>(arg), KIrq, SA_INTERRUPT, "kmodtest", &st);
    case _IOC_NR(KMODTEST_IOC_CTX): {
      if (int r = CheckSize(cmd, arg, sizeof(kmodtest_ctx))) return r;
      kmodtest_ctx ctx{};
      ctx.size = sizeof ctx;
      ctx.timer_in_softirq = st.timer_in_softirq;
      ctx.tasklet_in_softirq = st.tasklet_in_softirq;
      // Taken in the caller's own context, to set against the timer's and the tasklet's values.
      ctx.ioctl_in_softirq = in_softirq();
      ctx.timer_runs = st.timer_runs;
      ctx.tasklet_runs = st.tasklet_runs;
      return copy_to_user(uptr, &ctx, sizeof ctx) != 0 ? -EFAULT : 0;
    }
    default:
      return -ENOTTY;
  }
}

int KMmap(struct file*, struct vm_area_struct* vma) {
  unsigned long size = vma->vm_end - vma->vm_start;
  // Only the single page at offset 0 can be mapped; a larger or shifted mapping would reach memory
  // beyond it.
  if (size > PAGE_SIZE || vma->vm_pgoff != 0) return -EINVAL;
  return remap_pfn_range(vma, vma->vm_start, virt_to_phys(shared_page) >> PAGE_SHIFT, size, vma->vm_page_prot);
}

const struct file_operations kmodtest_fops = {
    .read = KRead,
    .poll = KPoll,
    .ioctl = KIoctl,
    .mmap = KMmap,
    .open = KOpen,
    .release = KRelease,
};

int ReadProc(char* page, char** start, off_t off, int count, int* eof, void* data) {
  *eof = 1;
  // Queued takes the lock, so this must run without it.
  return std::snprintf(page, PAGE_SIZE, "tag=%s counter=%d queued=%d\n", tag, counter, Queued());
}

int __init kmodtest_init() {
  // Returned before anything is allocated or registered, so there is nothing to undo.
  if (fail != 0) return fail;
  shared_page = static_cast<unsigned char*>(kmalloc(PAGE_SIZE, GFP_KERNEL));
  if (shared_page == nullptr) return -ENOMEM;
  std::memset(shared_page, 0, PAGE_SIZE);
  std::memcpy(shared_page, &kKmodtestPageMagic, sizeof kKmodtestPageMagic);
  // Everything from here to the version text must be ready before register_chrdev, after which the
  // device can be opened.
  spin_lock_init(&st.lock);
  st.head = st.count = st.feed = st.opens = 0;
  st.timer_in_softirq = st.tasklet_in_softirq = st.timer_runs = st.tasklet_runs = 0;
  init_waitqueue_head(&st.readq);
  sema_init(&st.work, 0);
  init_completion(&st.started);
  init_completion(&st.stopped);
  // Only prepared here; the timer does not run until the tick ioctl arms it.
  setup_timer(&st.tick, TickTimer, 0);
  tasklet_init(&st.tasklet, TickTasklet, 0);
  // Every value starts afresh, also when the library stayed mapped since
  // an earlier load.
  counter = start;
  levels[0] = 1;
  levels[1] = 2;
  levels[2] = 3;
  std::snprintf(version, sizeof version, "kmodtest 1.0");

  int r = register_chrdev(static_cast<unsigned>(major), "kmodtest", &kmodtest_fops);
  if (r < 0) {
    kfree(shared_page);
    return r;
  }
  // Asked for major 0, register_chrdev returns the number it picked. It is kept because
  // unregistering and the info ioctl need it.
  if (major == 0) major = r;
  sysctl_header = register_sysctl_table(kmodtest_root, 0);
  // From here on, each failure undoes the steps before it in reverse order.
  if (sysctl_header == nullptr) {
    unregister_chrdev(static_cast<unsigned>(major), "kmodtest");
    kfree(shared_page);
    return -ENOMEM;
  }
  create_proc_read_entry("kmodtest", 0, nullptr, ReadProc, nullptr);
  st.pid = kernel_thread(Worker, nullptr, CLONE_KERNEL);
  if (st.pid < 0) {
    remove_proc_entry("kmodtest", nullptr);
    unregister_sysctl_table(sysctl_header);
    unregister_chrdev(static_cast<unsigned>(major), "kmodtest");
    kfree(shared_page);
    return st.pid;
  }
  // Once init returns, the worker accepts SIGTERM, so an unload right after the load can stop it.
  wait_for_completion(&st.started);
  printk(KERN_INFO "kmodtest: loaded, major %d\n", major);
  return 0;
}

void __exit kmodtest_exit() {
  kill_proc(st.pid, SIGTERM, 1);
  // The worker uses the lock, the ring and readq, so it must be finished before the rest is taken
  // down.
  wait_for_completion(&st.stopped);
  // Before tasklet_kill, because a timer still running could schedule the tasklet again.
  del_timer_sync(&st.tick);
  tasklet_kill(&st.tasklet);
  remove_proc_entry("kmodtest", nullptr);
  unregister_sysctl_table(sysctl_header);
  unregister_chrdev(static_cast<unsigned>(major), "kmodtest");
  kfree(shared_page);
  printk(KERN_INFO "kmodtest: exit\n");
}

}  // namespace

// Outside the unnamed namespace and exported, so that another module such as kmoddep can call it.
int kmodtest_counter_get() { return counter; }
EXPORT_SYMBOL(kmodtest_counter_get);

module_init(kmodtest_init);
module_exit(kmodtest_exit);
MODULE_LICENSE("Proprietary");
MODULE_DESCRIPTION("kernel API test module");
MODULE_PARM_DESC(major, "character device major (0: any free one)");

// Semaphores, wait queues, completions, signals to kernel threads, the
// interrupt lock, user copies, memory and printk.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/board/clock.h"
#include "tests/platform/kernel/kernel_test_util.h"

#include "platform/kernel/kapi.h"

namespace {

using kernel_test::VirtualClock;
using plat::board::Clock;
using plat::board::kMillis;

// Checks the blocking primitives of the kernel API against real threads, then user copies,
// allocation and printk. The signal tests start WaitThread on a Waiter that StartWaiter has
// prepared, wait for ready, send the signal and read the outcome after done. The timeout tests run
// under a VirtualClock, and one of them steps it by hand. Objects shared with a thread sit on the
// test's stack, so each test waits for its thread's last use of them before it returns.
TEST(SemaphoreTest, DownWaitsForUp) {
  DECLARE_MUTEX(mutex);
  EXPECT_EQ(down_trylock(&mutex), 0);
  // Returns 1 when the semaphore is not free, the reverse of spin_trylock further down.
  EXPECT_EQ(down_trylock(&mutex), 1);
  up(&mutex);
  EXPECT_EQ(down_interruptible(&mutex), 0);

  struct semaphore sem;
  init_MUTEX_LOCKED(&sem);
  std::atomic<int> passed{0};
  std::thread waiter([&] {
    down(&sem);
    ++passed;
    down(&sem);
    ++passed;
  });
  // The count keeps both ups even if the waiter has not reached its first down, so the order of
  // the threads does not matter. The final down_trylock shows that none is left over.
  up(&sem);
  up(&sem);
  waiter.join();
  EXPECT_EQ(passed, 2);
  EXPECT_EQ(down_trylock(&sem), 1);
}

// A kernel thread that blocks in one kind of interruptible wait.
struct Waiter {
  int kind = 0;
  // Whether the thread readmits SIGTERM after daemonize has blocked it.
  bool allow = true;
  struct completion ready;
  struct completion done;
  wait_queue_head_t wq;
  struct semaphore sem;
  // No test completes it, so only a signal ends this wait.
  struct completion never;
  // The condition of the kWaitEvent wait.
  std::atomic<bool> flag{false};
  long result = 1;
  char comm[TASK_COMM_LEN] = {};
  // One byte longer than the name and zeroed, so it is terminated whatever prctl fills in.
  char host_name[TASK_COMM_LEN + 1] = {};
  pid_t seen_pid = 0;
};

enum Kind { kWaitEvent, kDown, kCompletion, kSleepOn, kScheduleTimeout };

// Performs the wait chosen by kind and folds its outcome into result: the wait's own return if a
// signal is still pending, or that plus 100 if not. The name and pid are stored before the wait,
// for the test to compare.
int WaitThread(void* arg) {
  auto* w = static_cast<Waiter*>(arg);
  daemonize("kwait-thread-with-a-long-name");
  std::memcpy(w->comm, current->comm, TASK_COMM_LEN);
  prctl(PR_GET_NAME, w->host_name, 0, 0, 0);
  w->seen_pid = current->pid;
  if (w->allow) allow_signal(SIGTERM);
  // Follows allow_signal, so a test that has seen ready can send SIGTERM without it being dropped
  // as blocked.
  complete(&w->ready);
  switch (w->kind) {
    case kWaitEvent: w->result = wait_event_interruptible(w->wq, w->flag.load()); break;
    case kDown: w->result = down_interruptible(&w->sem); break;
    case kCompletion: w->result = wait_for_completion_interruptible(&w->never); break;
    case kSleepOn: w->result = interruptible_sleep_on_timeout(&w->wq, MAX_SCHEDULE_TIMEOUT); break;
    case kScheduleTimeout:
      // schedule_timeout sleeps only if the task state was changed first; in the running state it
      // would return without waiting for the signal.
      set_current_state(TASK_INTERRUPTIBLE);
      w->result = schedule_timeout(MAX_SCHEDULE_TIMEOUT);
      break;
  }
  // The two timed waits return the time left, which for an endless timeout is MAX_SCHEDULE_TIMEOUT
  // itself. Folding it to 1 gives the case table a small value to expect.
  w->result = w->result == MAX_SCHEDULE_TIMEOUT ? 1 : w->result;
  w->result = signal_pending(current) ? w->result : 100 + w->result;
  complete_and_exit(&w->done, 0);
}

// Must run before kernel_thread, as the thread uses these objects at once. The semaphore starts at
// 0 so that the down blocks.
void StartWaiter(Waiter* w, int kind, bool allow) {
  w->kind = kind;
  w->allow = allow;
  init_completion(&w->ready);
  init_completion(&w->done);
  init_waitqueue_head(&w->wq);
  sema_init(&w->sem, 0);
  init_completion(&w->never);
}

TEST(SignalTest, KillProcInterruptsEachWait) {
  struct Case {
    int kind;
    long result;  // the wait's return, with a signal still pending
  };
  const Case cases[] = {
      {kWaitEvent, -ERESTARTSYS}, {kDown, -EINTR}, {kCompletion, -ERESTARTSYS}, {kSleepOn, 1}, {kScheduleTimeout, 1},
  };
  for (const Case& c : cases) {
    // A fresh Waiter for each kind, so no count or flag carries over.
    Waiter w;
    StartWaiter(&w, c.kind, true);
    int pid = kernel_thread(WaitThread, &w, CLONE_KERNEL);
    ASSERT_GT(pid, 0);
    wait_for_completion(&w.ready);
    EXPECT_EQ(kill_proc(pid, SIGTERM, 1), 0);
    wait_for_completion(&w.done);
    EXPECT_EQ(w.result, c.result) << "kind " << c.kind;
    EXPECT_EQ(w.seen_pid, pid);
    // The name is cut to 15 characters and a terminator, both in current and on the host thread.
    EXPECT_STREQ(w.comm, "kwait-thread-wi");
    EXPECT_STREQ(w.host_name, "kwait-thread-wi");
  }
}

TEST(SignalTest, BlockedSignalIsIgnored) {
  Waiter w;
  StartWaiter(&w, kWaitEvent, false);
  int pid = kernel_thread(WaitThread, &w, CLONE_KERNEL);
  ASSERT_GT(pid, 0);
  wait_for_completion(&w.ready);
  EXPECT_EQ(kill_proc(pid, SIGTERM, 1), 0);  // daemonize blocked it
  // Set before the wake-up: a waiter that is woken tests the condition again and would sleep on if
  // it were still false.
  w.flag = true;
  wake_up_interruptible(&w.wq);
  wait_for_completion(&w.done);
  EXPECT_EQ(w.result, 100);  // woken by the condition, no signal pending

  EXPECT_EQ(kill_proc(999999, SIGTERM, 1), -ESRCH);
  // 65 lies past the last signal number, 64. The thread has signalled done and may be gone, so
  // -EINVAL must not depend on finding it.
  EXPECT_EQ(kill_proc(pid, 65, 1), -EINVAL);
}

// The test polls finished, which is set after result; once it reads true, result can be read.
struct TimedWaiter {
  wait_queue_head_t wq;
  std::atomic<bool> cond{false};
  std::atomic<bool> finished{false};
  long result = -1;
};

int TimedWait(void* arg) {
  auto* w = static_cast<TimedWaiter*>(arg);
  // Yields 0 when the time runs out with the condition false, otherwise the ticks left, at least
  // 1.
  w->result = wait_event_interruptible_timeout(w->wq, w->cond.load(), HZ / 2);
  w->finished = true;
  return 0;
}

TEST(WaitQueueTest, TimeoutOnTheBoardClockAndEarlyWakeUp) {
  VirtualClock virt;
  TimedWaiter a;
  init_waitqueue_head(&a.wq);
  ASSERT_GT(kernel_thread(TimedWait, &a, 0), 0);
  // Many small steps, because the thread may begin its wait at any moment and one big step could
  // fall before it. Half a second takes about 50 steps of 10 ms; the limit of 2000 only keeps a
  // failure from hanging.
  for (int i = 0; i < 2000 && !a.finished; ++i) {
    Clock::Advance(10 * kMillis);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(a.finished);
  EXPECT_EQ(a.result, 0);

  TimedWaiter b;
  init_waitqueue_head(&b.wq);
  ASSERT_GT(kernel_thread(TimedWait, &b, 0), 0);
  // The clock is not stepped here, so the condition ends the wait. If the thread has not started
  // waiting, it finds the condition true and does not sleep.
  b.cond = true;
  wake_up(&b.wq);
  while (!b.finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(b.result, 1);
  EXPECT_LE(b.result, HZ / 2);
}

TEST(WaitQueueTest, UninterruptibleWaitNeedsWakeUp) {
  DECLARE_WAIT_QUEUE_HEAD(wq);
  std::atomic<bool> cond{false};
  std::atomic<bool> through{false};
  std::thread t([&] {
    wait_event(wq, cond.load());
    through = true;
  });
  cond = true;
  wake_up(&wq);
  t.join();
  EXPECT_TRUE(through);

  VirtualClock virt;
  DECLARE_COMPLETION(c);
  complete_all(&c);
  wait_for_completion(&c);
  wait_for_completion(&c);  // complete_all lets every waiter through
  // Already complete, so the whole timeout of 5 comes back.
  EXPECT_EQ(wait_for_completion_timeout(&c, 5), 5UL);
  // Takes back the effect of complete_all; the next wait finds nothing and times out at once.
  INIT_COMPLETION(c);
  EXPECT_EQ(wait_for_completion_timeout(&c, 0), 0UL);
}

TEST(IrqLockTest, MaskedSectionsExcludeEachOther) {
  unsigned long outer;
  unsigned long inner;
  local_irq_save(outer);
  EXPECT_EQ(irqs_disabled(), 1);
  local_irq_save(inner);  // nested: stays masked
  // Restores the state saved by the inner call, which was already masked; only restoring outer
  // unmasks.
  local_irq_restore(inner);
  EXPECT_EQ(irqs_disabled(), 1);

  std::atomic<bool> entered{false};
  std::thread other([&] {
    // Private to this thread, so what holds it back can only be the masking in the main thread,
    // not the lock.
    spinlock_t lock = SPIN_LOCK_UNLOCKED;
    unsigned long flags;
    spin_lock_irqsave(&lock, flags);
    entered = true;
    spin_unlock_irqrestore(&lock, flags);
    EXPECT_EQ(irqs_disabled(), 0);
  });
  // Gives the other thread time to reach its masked section, so the check below means something.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  local_irq_restore(outer);
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(irqs_disabled(), 0);

  DEFINE_SPINLOCK(lock);
  spin_lock(&lock);
  EXPECT_EQ(spin_trylock(&lock), 0);
  spin_unlock(&lock);
  EXPECT_EQ(spin_trylock(&lock), 1);
  spin_unlock(&lock);
}

TEST(UserCopyTest, NullPointersFault) {
  int32_t src = 7;
  int32_t dst = 0;
  EXPECT_EQ(copy_to_user(&dst, &src, sizeof src), 0UL);
  EXPECT_EQ(dst, 7);
  // The copies return the number of bytes not copied, so a fault at the start returns the full
  // size, and a copy of zero bytes returns 0 even from null.
  EXPECT_EQ(copy_to_user(nullptr, &src, sizeof src), sizeof src);
  EXPECT_EQ(copy_from_user(&dst, nullptr, sizeof dst), sizeof dst);
  EXPECT_EQ(copy_from_user(&dst, nullptr, 0), 0UL);

  int32_t* user = &dst;
  int32_t* null_user = nullptr;
  // Wider than the user's int32_t: get_user reads by the pointer's type and converts.
  long v = 0;
  EXPECT_EQ(put_user(42, user), 0);
  EXPECT_EQ(get_user(v, user), 0);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(put_user(1, null_user), -EFAULT);
  EXPECT_EQ(get_user(v, null_user), -EFAULT);
  EXPECT_TRUE(access_ok(VERIFY_WRITE, user, sizeof *user));
  EXPECT_FALSE(access_ok(VERIFY_READ, null_user, 4));
}

TEST(MemoryTest, PageSizedBlocksArePageAligned) {
  void* big = kmalloc(2 * PAGE_SIZE, GFP_KERNEL);
  void* small = kmalloc(10, GFP_ATOMIC);
  void* v = vmalloc(100);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % PAGE_SIZE, 0U);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % PAGE_SIZE, 0U);
  kfree(big);
  kfree(small);
  vfree(v);
  kfree(nullptr);
}

TEST(PrintkTest, DropsTheLevelPrefix) {
  testing::internal::CaptureStderr();
  int n = printk(KERN_INFO "hello %d\n", 5);
  printk("no level\n");
  // Only a digit in the brackets makes a level, so this text is printed whole.
  printk("<x>kept\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hello 5\nno level\n<x>kept\n");
  // The count leaves out the level prefix: "hello 5\n" is 8 characters.
  EXPECT_EQ(n, 8);
}

}  // namespace

// The test module's interface, shared by the module and the tests.
#pragma once

#include <cstdint>

#include "platform/kernel/kioctl.h"

constexpr unsigned kKmodtestMajor = 240;
constexpr uint32_t kKmodtestPageMagic = 0x6b6d6f64;
constexpr int kKmodtestQueueLen = 64;
constexpr unsigned long kKmodtestMaxTick = 1000;  // jiffies

// Every structure starts with its own size, which the module checks.
struct kmodtest_info {
  uint32_t size;
  int32_t major;
  int32_t counter;
  int32_t queued;
  int32_t thread_pid;
  int32_t opens;
};

// The worker thread queues `count` values, each the counter after one
// increment.
struct kmodtest_feed {
  uint32_t size;
  int32_t count;
};

struct kmodtest_ctx {
  uint32_t size;
  int32_t timer_in_softirq;
  int32_t tasklet_in_softirq;
  int32_t ioctl_in_softirq;
  int32_t timer_runs;
  int32_t tasklet_runs;
};

#define KMODTEST_IOC_MAGIC 'k'
#define KMODTEST_IOC_INFO _IOWR(KMODTEST_IOC_MAGIC, 1, struct kmodtest_info)
#define KMODTEST_IOC_FEED _IOW(KMODTEST_IOC_MAGIC, 2, struct kmodtest_feed)
// arg: jiffies until the tick timer fires; its tasklet then queues -1.
#define KMODTEST_IOC_TICK _IO(KMODTEST_IOC_MAGIC, 3)
#define KMODTEST_IOC_CTX _IOWR(KMODTEST_IOC_MAGIC, 4, struct kmodtest_ctx)
// arg: an interrupt line the module requests and never frees.
#define KMODTEST_IOC_IRQ _IO(KMODTEST_IOC_MAGIC, 5)

// Exported to other modules.
int kmodtest_counter_get();

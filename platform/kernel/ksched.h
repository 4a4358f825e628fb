// Kernel threads, the current task and its signals. A kernel thread is a
// host thread; it is never cancelled: kill_proc marks a signal pending and
// wakes the interruptible wait the thread is in, and the thread ends itself.
#pragma once

#include <sched.h>

#include <csignal>

#include "platform/kernel/ktypes.h"

#define TASK_COMM_LEN 16

#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
#define TASK_UNINTERRUPTIBLE 2

struct task_struct {
  pid_t pid;
  char comm[TASK_COMM_LEN];
  long state;        // what the next schedule_timeout sleeps as
  void* plat_task_;  // the platform's record of the task
};

// The task of the calling thread. Threads that are not kernel threads (the
// program's own, calling into a driver) get a task with their host thread
// id; they cannot be signalled.
extern thread_local struct task_struct* current;

#define set_current_state(s) ((void)(current->state = (s)))
#define __set_current_state(s) set_current_state(s)

#ifndef CLONE_KERNEL
#define CLONE_KERNEL (CLONE_FS | CLONE_FILES | CLONE_SIGHAND)
#endif

// Starts fn(arg) on a new thread; returns its pid, or -errno. The flags are
// accepted and ignored.
int kernel_thread(int (*fn)(void*), void* arg, unsigned long flags);

// Names the calling thread (at most 15 characters, also the host thread
// name) and blocks every signal, dropping those pending; allow_signal lets
// one through again.
void daemonize(const char* name, ...) __attribute__((format(printf, 1, 2)));
int allow_signal(int sig);
int disallow_signal(int sig);

int signal_pending(struct task_struct* p);
void flush_signals(struct task_struct* p);

// Sends sig to the kernel thread pid: 0 when sent (or blocked by the
// thread), -ESRCH when no such thread runs, -EINVAL for a bad signal.
// Signal 0 only checks that the thread exists.
int kill_proc(pid_t pid, int sig, int priv);

#define MAX_SCHEDULE_TIMEOUT LONG_MAX

// Sleeps timeout jiffies of board time. A task that set TASK_INTERRUPTIBLE
// wakes early on a signal; any other state sleeps the whole time. Returns
// the jiffies left (0 when the time ran out); the task is running again.
signed long schedule_timeout(signed long timeout);

// The board kernel's export: sets the scheduling policy and real-time
// priority of the calling task (p must be current); 0 or -errno. Without
// real-time scheduling allowed the request is recorded, not applied.
int setScheduler(struct task_struct* p, int policy, int priority);

struct completion;
// Completes c (when not null) and ends the calling kernel thread with code.
[[noreturn]] void complete_and_exit(struct completion* c, long code);

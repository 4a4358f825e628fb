// The board's message queues: System V-like queues in our own code,
// private to this process and its root folder. A queue starts empty: a key
// never reaches a queue left by another process. Each queue holds at most
// kPlatMsgCapacity messages of at most kPlatMsgMaxSize payload bytes; a
// full queue refuses a send with IPC_NOWAIT (EAGAIN) or makes it wait.
// The board's flag kPlatMsgPriority puts a message ahead of those waiting.
#pragma once

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/types.h>

#include <cstddef>

constexpr int kPlatMsgCapacity = 256;
constexpr size_t kPlatMsgMaxSize = 8192;
constexpr int kPlatMsgPriority = 0x4000;

// Flags: IPC_CREAT, IPC_EXCL (permission bits are kept, not enforced).
// Key IPC_PRIVATE always makes a new queue. Returns the id, or -1 with
// errno (ENOENT, EEXIST).
int plat_msgget(key_t key, int flags);

// msg points to a long type (> 0) followed by size payload bytes. Flags:
// IPC_NOWAIT, kPlatMsgPriority. 0, or -1 with errno (EINVAL, EAGAIN, EIDRM,
// EINTR).
int plat_msgsnd(int id, const void* msg, size_t size, int flags);

// Type 0: the first message; > 0: the first of that type; < 0: the first
// of the lowest type up to -type. Flags: IPC_NOWAIT, MSG_NOERROR. Returns
// the payload size, or -1 with errno (ENOMSG, E2BIG, EIDRM, EINVAL, EINTR).
ssize_t plat_msgrcv(int id, void* msg, size_t size, long type, int flags);

// IPC_STAT (msg_qnum, msg_qbytes, msg_perm.__key, msg_perm.mode) and
// IPC_RMID (waiters wake with EIDRM). 0, or -1 with errno.
int plat_msgctl(int id, int cmd, struct msqid_ds* buf);

// Wakes every thread waiting on the queue with EINTR (a stop request).
int plat_msginterrupt(int id);

// The board's message queues, kept in this process. A blocked call waits
// on a word of its own: a send hands its message straight to the first
// receiver waiting for that type, a receive that frees a place wakes one
// waiting sender, and every wake-up is made after the queue's lock is
// released, so the woken thread never meets the lock held.
#include "platform/ipc/ipc.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/fs/root_fs.h"

namespace {

struct Message {
  long type;
  std::string data;  // small payloads stay inline
};

// A thread blocked in a call, on its own stack. The thread that takes it
// off its queue's list fills in the outcome under the queue's lock, then,
// after unlocking, sets `done` and wakes it.
struct Waiter {
  // A receive: what it takes and where it copies it.
  long type = 0;
  void* msg = nullptr;
  size_t size = 0;
  int flags = 0;
  // The outcome: the payload size copied, or an errno (0 for a sender
  // woken because a place is free).
  ssize_t copied = 0;
  int error = 0;
  std::atomic<uint32_t> done{0};
  Waiter* prev = nullptr;
  Waiter* next = nullptr;
  Waiter* wake_next = nullptr;  // the waker's own list, after unlocking
};

// Waiters in arrival order.
struct WaitList {
  Waiter* first = nullptr;
  Waiter* last = nullptr;

  bool empty() const { return first == nullptr; }
  void Append(Waiter* w) {
    w->next = nullptr;
    w->prev = last;
    (last != nullptr ? last->next : first) = w;
    last = w;
  }
  void Prepend(Waiter* w) {
    w->prev = nullptr;
    w->next = first;
    (first != nullptr ? first->prev : last) = w;
    first = w;
  }
  void Remove(Waiter* w) {
    (w->prev != nullptr ? w->prev->next : first) = w->next;
    (w->next != nullptr ? w->next->prev : last) = w->prev;
    w->prev = w->next = nullptr;
  }
};

void FutexWait(std::atomic<uint32_t>* word, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, value, nullptr,
          nullptr, 0);
}
void FutexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
          0);
}

// Blocks until a waker has set the outcome.
void Park(Waiter* w) {
  while (w->done.load(std::memory_order_acquire) == 0) FutexWait(&w->done, 0);
}

// Waiters taken off a list under the lock, woken once it is released.
class Wakes {
 public:
  Wakes() = default;
  Wakes(const Wakes&) = delete;
  Wakes& operator=(const Wakes&) = delete;
  ~Wakes() { Run(); }
  void Add(Waiter* w) {
    w->wake_next = head_;
    head_ = w;
  }
  // The waiter may be gone as soon as `done` is set: only the futex word's
  // address is used after that, which at worst wakes a stranger spuriously.
  void Run() {
    const int saved = errno;
    while (head_ != nullptr) {
      Waiter* w = head_;
      head_ = w->wake_next;
      w->done.store(1, std::memory_order_release);
      FutexWake(&w->done);
    }
    errno = saved;
  }

 private:
  Waiter* head_ = nullptr;
};

struct Queue {
  int id = 0;
  key_t key = 0;
  int mode = 0;
  std::mutex mu;
  std::deque<Message> messages;
  WaitList receivers;
  WaitList senders;
  size_t bytes = 0;
  bool removed = false;
  time_t stime = 0, rtime = 0, ctime = 0;
};

struct Registry {
  std::mutex mu;
  int next_id = 1;
  std::map<int, std::shared_ptr<Queue>> by_id;
  std::map<std::pair<std::string, key_t>, int> by_key;
};

Registry& Reg() {
  static Registry* r = new Registry;  // outlives every thread
  return *r;
}

std::shared_ptr<Queue> Find(int id) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lk(r.mu);
  auto it = r.by_id.find(id);
  return it == r.by_id.end() ? nullptr : it->second;
}

// True when a receive of `type` takes a message of type `t`.
bool Matches(long type, long t) { return type == 0 || (type > 0 ? t == type : t <= -type); }

// The position of the message a receive of `type` takes, or end.
std::deque<Message>::iterator Pick(std::deque<Message>& q, long type) {
  if (type == 0) return q.begin();
  if (type > 0) {
    for (auto it = q.begin(); it != q.end(); ++it)
      if (it->type == type) return it;
    return q.end();
  }
  auto best = q.end();
  for (auto it = q.begin(); it != q.end(); ++it)
    if (it->type <= -type && (best == q.end() || it->type < best->type)) best = it;
  return best;
}

// Copies a message out to a receive's buffer: the payload size, or -1
// with E2BIG when it does not fit and MSG_NOERROR is not given.
ssize_t CopyOut(long type, const char* data, size_t n, void* msg, size_t size, int flags,
                int* error) {
  if (n > size) {
    if (!(flags & MSG_NOERROR)) {
      *error = E2BIG;
      return -1;
    }
    n = size;
  }
  memcpy(msg, &type, sizeof(long));
  memcpy(static_cast<char*>(msg) + sizeof(long), data, n);
  return static_cast<ssize_t>(n);
}

// Every waiter of both lists leaves with `error`.
void WakeAll(Queue& q, int error, Wakes* wakes) {
  for (WaitList* list : {&q.receivers, &q.senders}) {
    while (!list->empty()) {
      Waiter* w = list->first;
      list->Remove(w);
      w->error = error;
      wakes->Add(w);
    }
  }
}

int Fail(int e) {
  errno = e;
  return -1;
}

}  // namespace

int plat_msgget(key_t key, int flags) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lk(r.mu);
  const std::pair<std::string, key_t> name{plat::fs::Root(), key};
  if (key != IPC_PRIVATE) {
    auto it = r.by_key.find(name);
    if (it != r.by_key.end()) {
      if ((flags & IPC_CREAT) && (flags & IPC_EXCL)) return Fail(EEXIST);
      return it->second;
    }
    if (!(flags & IPC_CREAT)) return Fail(ENOENT);
  }
  if (r.next_id <= 0) return Fail(ENOSPC);
  auto q = std::make_shared<Queue>();
  q->id = r.next_id++;
  q->key = key;
  q->mode = flags & 0777;
  q->ctime = time(nullptr);
  r.by_id[q->id] = q;
  if (key != IPC_PRIVATE) r.by_key[name] = q->id;
  return q->id;
}

int plat_msgsnd(int id, const void* msg, size_t size, int flags) {
  if (msg == nullptr || size > kPlatMsgMaxSize) return Fail(EINVAL);
  long type;
  memcpy(&type, msg, sizeof type);
  if (type <= 0) return Fail(EINVAL);
  std::shared_ptr<Queue> q = Find(id);
  if (!q) return Fail(EINVAL);
  const char* data = static_cast<const char*>(msg) + sizeof(long);
  Wakes wakes;
  std::unique_lock<std::mutex> lk(q->mu);
  bool waited = false;
  for (;;) {
    if (q->removed) return Fail(EIDRM);
    // A receiver waiting for this type takes it at once; one it does not
    // fit leaves with E2BIG, as it would have on finding it queued.
    Waiter* w = q->receivers.first;
    while (w != nullptr) {
      Waiter* next = w->next;
      if (Matches(w->type, type)) {
        q->receivers.Remove(w);
        w->copied = CopyOut(type, data, size, w->msg, w->size, w->flags, &w->error);
        wakes.Add(w);
        if (w->copied >= 0) {
          q->stime = q->rtime = time(nullptr);
          lk.unlock();
          return 0;
        }
      }
      w = next;
    }
    if (q->messages.size() < static_cast<size_t>(kPlatMsgCapacity)) break;
    if (flags & IPC_NOWAIT) return Fail(EAGAIN);
    Waiter self;
    // A sender woken for a free place that it could not use keeps its turn.
    if (waited) {
      q->senders.Prepend(&self);
    } else {
      q->senders.Append(&self);
    }
    lk.unlock();
    wakes.Run();
    Park(&self);
    if (self.error != 0) return Fail(self.error);
    waited = true;
    lk.lock();
  }
  Message m{type, std::string(data, size)};
  if (flags & kPlatMsgPriority) {
    q->messages.push_front(std::move(m));
  } else {
    q->messages.push_back(std::move(m));
  }
  q->bytes += size;
  q->stime = time(nullptr);
  return 0;
}

ssize_t plat_msgrcv(int id, void* msg, size_t size, long type, int flags) {
  if (msg == nullptr) return Fail(EINVAL);
  std::shared_ptr<Queue> q = Find(id);
  if (!q) return Fail(EINVAL);
  Wakes wakes;
  std::unique_lock<std::mutex> lk(q->mu);
  if (q->removed) return Fail(EIDRM);
  auto it = Pick(q->messages, type);
  if (it != q->messages.end()) {
    int error = 0;
    const ssize_t n = CopyOut(it->type, it->data.data(), it->data.size(), msg, size, flags, &error);
    if (n < 0) return Fail(error);
    q->bytes -= it->data.size();
    q->messages.erase(it);
    q->rtime = time(nullptr);
    if (!q->senders.empty()) {
      Waiter* s = q->senders.first;
      q->senders.Remove(s);
      wakes.Add(s);
    }
    return n;
  }
  if (flags & IPC_NOWAIT) return Fail(ENOMSG);
  Waiter self;
  self.type = type;
  self.msg = msg;
  self.size = size;
  self.flags = flags;
  q->receivers.Append(&self);
  lk.unlock();
  Park(&self);
  if (self.copied < 0 || self.error != 0) return Fail(self.error);
  return self.copied;
}

int plat_msgctl(int id, int cmd, struct msqid_ds* buf) {
  std::shared_ptr<Queue> q = Find(id);
  if (!q) return Fail(EINVAL);
  if (cmd == IPC_STAT) {
    if (buf == nullptr) return Fail(EFAULT);
    std::lock_guard<std::mutex> lk(q->mu);
    memset(buf, 0, sizeof *buf);
    buf->msg_perm.__key = q->key;
    buf->msg_perm.mode = static_cast<unsigned short>(q->mode);
    buf->msg_qnum = q->messages.size();
    buf->msg_qbytes = kPlatMsgCapacity * kPlatMsgMaxSize;
    buf->msg_stime = q->stime;
    buf->msg_rtime = q->rtime;
    buf->msg_ctime = q->ctime;
    return 0;
  }
  if (cmd == IPC_RMID) {
    {
      Registry& r = Reg();
      std::lock_guard<std::mutex> lk(r.mu);
      r.by_id.erase(id);
      for (auto it = r.by_key.begin(); it != r.by_key.end(); ++it) {
        if (it->second == id) {
          r.by_key.erase(it);
          break;
        }
      }
    }
    Wakes wakes;
    std::lock_guard<std::mutex> lk(q->mu);
    q->removed = true;
    q->messages.clear();
    q->bytes = 0;
    WakeAll(*q, EIDRM, &wakes);
    return 0;
  }
  return Fail(EINVAL);
}

int plat_msginterrupt(int id) {
  std::shared_ptr<Queue> q = Find(id);
  if (!q) return Fail(EINVAL);
  Wakes wakes;
  std::lock_guard<std::mutex> lk(q->mu);
  WakeAll(*q, EINTR, &wakes);
  return 0;
}

// The board's message queues, kept in this process.
#include "platform/ipc/ipc.h"

#include <cerrno>
#include <condition_variable>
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

struct Queue {
  int id = 0;
  key_t key = 0;
  int mode = 0;
  std::mutex mu;
  std::condition_variable readable;
  std::condition_variable writable;
  std::deque<Message> messages;
  size_t bytes = 0;
  bool removed = false;
  unsigned interrupts = 0;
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
  std::unique_lock<std::mutex> lk(q->mu);
  const unsigned interrupts = q->interrupts;
  while (!q->removed && q->messages.size() >= static_cast<size_t>(kPlatMsgCapacity)) {
    if (flags & IPC_NOWAIT) return Fail(EAGAIN);
    q->writable.wait(lk);
    if (q->interrupts != interrupts) return Fail(EINTR);
  }
  if (q->removed) return Fail(EIDRM);
  Message m{type, std::string(static_cast<const char*>(msg) + sizeof(long), size)};
  if (flags & kPlatMsgPriority) {
    q->messages.push_front(std::move(m));
  } else {
    q->messages.push_back(std::move(m));
  }
  q->bytes += size;
  q->stime = time(nullptr);
  q->readable.notify_all();
  return 0;
}

ssize_t plat_msgrcv(int id, void* msg, size_t size, long type, int flags) {
  if (msg == nullptr) return Fail(EINVAL);
  std::shared_ptr<Queue> q = Find(id);
  if (!q) return Fail(EINVAL);
  std::unique_lock<std::mutex> lk(q->mu);
  const unsigned interrupts = q->interrupts;
  for (;;) {
    if (q->removed) return Fail(EIDRM);
    auto it = Pick(q->messages, type);
    if (it != q->messages.end()) {
      size_t n = it->data.size();
      if (n > size) {
        if (!(flags & MSG_NOERROR)) return Fail(E2BIG);
        n = size;
      }
      memcpy(msg, &it->type, sizeof(long));
      memcpy(static_cast<char*>(msg) + sizeof(long), it->data.data(), n);
      q->bytes -= it->data.size();
      q->messages.erase(it);
      q->rtime = time(nullptr);
      q->writable.notify_all();
      return static_cast<ssize_t>(n);
    }
    if (flags & IPC_NOWAIT) return Fail(ENOMSG);
    q->readable.wait(lk);
    if (q->interrupts != interrupts) return Fail(EINTR);
  }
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
    std::lock_guard<std::mutex> lk(q->mu);
    q->removed = true;
    q->messages.clear();
    q->bytes = 0;
    q->readable.notify_all();
    q->writable.notify_all();
    return 0;
  }
  return Fail(EINVAL);
}

int plat_msginterrupt(int id) {
  std::shared_ptr<Queue> q = Find(id);
  if (!q) return Fail(EINVAL);
  std::lock_guard<std::mutex> lk(q->mu);
  ++q->interrupts;
  q->readable.notify_all();
  q->writable.notify_all();
  return 0;
}

// Character devices: the major table, device nodes routed to it, poll
// wake-ups and user copies.
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/board/device.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"
#include "platform/kernel/loader.h"

namespace plat::kernel {
namespace detail {
namespace {

struct ChrDev {
  std::string name;
  const file_operations* fops;
  std::string owner;  // module holding fops
};

struct ChrDevs {
  std::mutex mu;
  std::map<unsigned, ChrDev> by_major;
};

ChrDevs& C() {
  static ChrDevs* c = new ChrDevs();
  return *c;
}

// One open of a character node.
struct KOpen {
  board::OpenFile* of = nullptr;
  struct file filp {};
  struct inode* inode = nullptr;
  const file_operations* fops = nullptr;
  std::string owner;
  // Guarded by the poll registry's mutex.
  std::vector<const wait_queue_head_t*> queues;  // where it polled
  bool closing = false;                          // released: no new registrations
  bool queued = false;                           // a readiness refresh is due
  int inflight = 0;                              // refreshes running now
};

// Which opens polled on which queue, and the worker that refreshes their
// readiness after a wake-up (in its own thread, so that a driver may wake
// a queue holding the lock its poll takes).
struct PollRegistry {
  std::mutex mu;
  std::condition_variable cv;
  std::unordered_map<const wait_queue_head_t*, std::vector<KOpen*>> by_queue;
  std::deque<KOpen*> due;
  bool started = false;
};

PollRegistry& P() {
  static PollRegistry* p = new PollRegistry();
  return *p;
}

void PollWorker() {
  PollRegistry& p = P();
  std::unique_lock<std::mutex> lk(p.mu);
  for (;;) {
    p.cv.wait(lk, [&] { return !p.due.empty(); });
    KOpen* o = p.due.front();
    p.due.pop_front();
    o->queued = false;
    ++o->inflight;
    lk.unlock();
    o->of->NotifyReadiness();
    lk.lock();
    --o->inflight;
    p.cv.notify_all();
  }
}

// Ends the poll registrations of o, waiting for a refresh in progress.
void DropPolls(KOpen* o) {
  PollRegistry& p = P();
  std::unique_lock<std::mutex> lk(p.mu);
  o->closing = true;
  for (const wait_queue_head_t* q : o->queues) {
    auto it = p.by_queue.find(q);
    if (it == p.by_queue.end()) continue;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), o), v.end());
    if (v.empty()) p.by_queue.erase(it);
  }
  o->queues.clear();
  if (o->queued) {
    p.due.erase(std::remove(p.due.begin(), p.due.end(), o), p.due.end());
    o->queued = false;
  }
  p.cv.wait(lk, [&] { return o->inflight == 0; });
}

bool LookUp(unsigned major, ChrDev* out) {
  std::lock_guard<std::mutex> lk(C().mu);
  auto it = C().by_major.find(major);
  if (it == C().by_major.end()) return false;
  *out = it->second;
  return true;
}

unsigned FileMode(int flags) {
  switch (flags & O_ACCMODE) {
    case O_RDONLY: return FMODE_READ;
    case O_WRONLY: return FMODE_WRITE;
    default: return FMODE_READ | FMODE_WRITE;
  }
}

// A node made by MakeNode: each open goes to the driver of its major.
class CharNode : public board::Device {
 public:
  CharNode(std::string node, unsigned major, unsigned minor) : Device(std::move(node)), major_(major) {
    inode_.i_rdev = MKDEV(major, minor);
  }

  int Open(board::OpenFile& f) override {
    ChrDev d;
    if (!LookUp(major_, &d) || !ModuleGet(d.owner)) return -ENXIO;
    auto* o = new KOpen();
    o->of = &f;
    o->inode = &inode_;
    o->fops = d.fops;
    o->owner = d.owner;
    o->filp.f_flags = static_cast<unsigned>(f.flags());
    o->filp.f_mode = FileMode(f.flags());
    o->filp.f_op = d.fops;
    o->filp.plat_open_ = o;
    if (d.fops->open != nullptr) {
      int r = d.fops->open(&inode_, &o->filp);
      if (r < 0) {
        DropPolls(o);
        ModulePut(o->owner);
        delete o;
        return r;
      }
    }
    f.priv = o;
    return 0;
  }

  int Release(board::OpenFile& f) override {
    auto* o = static_cast<KOpen*>(f.priv);
    if (o == nullptr) return 0;
    DropPolls(o);
    if (o->fops->release != nullptr) o->fops->release(o->inode, &o->filp);
    f.priv = nullptr;
    ModulePut(o->owner);
    delete o;
    return 0;
  }

  ssize_t Read(board::OpenFile& f, void* buf, size_t n) override {
    auto* o = static_cast<KOpen*>(f.priv);
    if (o == nullptr) return -EBADF;
    if (o->fops->read == nullptr) return -EINVAL;
    return o->fops->read(&o->filp, static_cast<char*>(buf), n, &o->filp.f_pos);
  }

  ssize_t Write(board::OpenFile& f, const void* buf, size_t n) override {
    auto* o = static_cast<KOpen*>(f.priv);
    if (o == nullptr) return -EBADF;
    if (o->fops->write == nullptr) return -EINVAL;
    return o->fops->write(&o->filp, static_cast<const char*>(buf), n, &o->filp.f_pos);
  }

  long Ioctl(board::OpenFile& f, unsigned long request, uintptr_t arg) override {
    auto* o = static_cast<KOpen*>(f.priv);
    if (o == nullptr) return -EBADF;
    if (o->fops->ioctl == nullptr || request > UINT_MAX) return -ENOTTY;
    return o->fops->ioctl(o->inode, &o->filp, static_cast<unsigned>(request), static_cast<unsigned long>(arg));
  }

  void* Mmap(board::OpenFile& f, size_t length, off_t offset, int* err) override {
    auto* o = static_cast<KOpen*>(f.priv);
    if (o == nullptr) {
      *err = EBADF;
      return nullptr;
    }
    if (o->fops->mmap == nullptr) {
      *err = ENODEV;
      return nullptr;
    }
    if (length == 0 || offset < 0 || (static_cast<unsigned long>(offset) & ~PAGE_MASK) != 0) {
      *err = EINVAL;
      return nullptr;
    }
    vm_area_struct vma{};
    vma.vm_start = 0;
    vma.vm_end = length;
    vma.vm_pgoff = static_cast<unsigned long>(offset) >> PAGE_SHIFT;
    int r = o->fops->mmap(&o->filp, &vma);
    if (r < 0 || vma.plat_kaddr_ == nullptr) {
      *err = r < 0 ? -r : EINVAL;
      return nullptr;
    }
    return vma.plat_kaddr_;
  }

  unsigned Poll(board::OpenFile& f) override {
    auto* o = static_cast<KOpen*>(f.priv);
    if (o == nullptr) return POLLERR;
    if (o->fops->poll == nullptr) return POLLIN | POLLOUT | POLLRDNORM | POLLWRNORM;
    poll_table pt{&o->filp};
    return o->fops->poll(&o->filp, &pt);
  }

 private:
  unsigned major_;
  struct inode inode_ {};
};

}  // namespace

void NotifyPollers(wait_queue_head_t* q) {
  PollRegistry& p = P();
  std::lock_guard<std::mutex> lk(p.mu);
  auto it = p.by_queue.find(q);
  if (it == p.by_queue.end()) return;
  for (KOpen* o : it->second) {
    if (o->queued) continue;
    o->queued = true;
    p.due.push_back(o);
  }
  if (!p.started) {
    p.started = true;
    std::thread(PollWorker).detach();
  }
  p.cv.notify_all();
}

}  // namespace detail

int MakeNode(const std::string& node, unsigned major, unsigned minor) {
  if (node.size() < 2 || node[0] != '/' || major == 0 || major >= MAX_CHRDEV || minor > MINORMASK) return -EINVAL;
  auto dev = std::make_shared<detail::CharNode>(node, major, minor);
  return board::RegisterDevice(dev) ? 0 : -EEXIST;
}

int RemoveNode(const std::string& node) {
  auto dev = board::FindDevice(node);
  if (dev == nullptr || dynamic_cast<detail::CharNode*>(dev.get()) == nullptr) return -ENOENT;
  return board::UnregisterDevice(node) ? 0 : -ENOENT;
}

}  // namespace plat::kernel

using plat::kernel::detail::C;

int register_chrdev(unsigned int major, const char* name, const struct file_operations* fops) {
  if (fops == nullptr || name == nullptr || major >= MAX_CHRDEV) return -EINVAL;
  std::string owner = plat::kernel::detail::ModuleOf(fops);
  std::lock_guard<std::mutex> lk(C().mu);
  auto& table = C().by_major;
  if (major == 0) {
    for (unsigned m = MAX_CHRDEV - 1; m > 0; --m) {
      if (table.count(m) == 0) {
        major = m;
        break;
      }
    }
    if (major == 0) return -EBUSY;
  } else if (table.count(major) != 0) {
    return -EBUSY;
  }
  table[major] = plat::kernel::detail::ChrDev{name, fops, owner};
  return static_cast<int>(major);
}

int unregister_chrdev(unsigned int major, const char* name) {
  std::lock_guard<std::mutex> lk(C().mu);
  auto it = C().by_major.find(major);
  if (it == C().by_major.end() || name == nullptr || it->second.name != name) return -EINVAL;
  C().by_major.erase(it);
  return 0;
}

void poll_wait(struct file* filp, wait_queue_head_t* q, poll_table* p) {
  if (p == nullptr || filp == nullptr || q == nullptr) return;
  auto* o = static_cast<plat::kernel::detail::KOpen*>(filp->plat_open_);
  if (o == nullptr) return;
  auto& reg = plat::kernel::detail::P();
  {
    std::lock_guard<std::mutex> lk(reg.mu);
    if (!o->closing && std::find(o->queues.begin(), o->queues.end(), q) == o->queues.end()) {
      o->queues.push_back(q);
      reg.by_queue[q].push_back(o);
    }
  }
  __atomic_store_n(&q->polled_, 1, __ATOMIC_RELEASE);
}

int remap_pfn_range(struct vm_area_struct* vma, unsigned long addr, unsigned long pfn, unsigned long size,
                    pgprot_t prot) {
  if (vma == nullptr || pfn == 0 || addr != vma->vm_start || size < vma->vm_end - vma->vm_start) return -EINVAL;
  vma->plat_kaddr_ = reinterpret_cast<void*>(pfn << PAGE_SHIFT);
  return 0;
}


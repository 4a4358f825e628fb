// Interrupt lines: handlers registered by drivers, raised by the board's
// devices, run one at a time with interrupts off, on the interrupt thread
// or on a device's thread that delivers its own line.
#include <pthread.h>

#include <string>
#include <vector>

#include "platform/kernel/board_side.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"

namespace plat::kernel::detail {
namespace {

thread_local int t_hardirq_depth = 0;

struct IrqAction {
  irq_handler_t handler;
  unsigned long flags;
  const char* name;
  void* dev_id;
  std::string owner;  // module whose code the handler is
};

struct IrqLine {
  std::vector<IrqAction> actions;
  bool pending = false;
  int disabled = 0;
  unsigned long count = 0;
};

struct Irqs {
  std::mutex mu;
  std::condition_variable work_cv;  // a raise, an enable, a handler
  std::condition_variable done_cv;  // a run ended
  IrqLine lines[NR_IRQS];
  int running = -1;  // the line whose handlers run now
  bool started = false;
};

Irqs& I() {
  static Irqs* s = new Irqs();  // the thread outlives static destruction
  return *s;
}

thread_local bool t_is_irq_thread = false;

bool Deliverable(const IrqLine& l) { return l.pending && l.disabled == 0 && !l.actions.empty(); }

int NextLine(const Irqs& s) {
  for (int i = 0; i < NR_IRQS; ++i) {
    if (Deliverable(s.lines[i])) return i;
  }
  return -1;
}

// Runs line's handlers with interrupts off and lk held on entry; returns
// with both released, after the tasklets the handlers queued.
void RunLine(std::unique_lock<std::mutex>& lk, int line) {
  Irqs& s = I();
  IrqLine& l = s.lines[line];
  l.pending = false;
  ++l.count;
  // The handlers as they are now: free_irq waits for this run to end.
  // Most lines have one or two, taken without a heap copy.
  struct Call {
    irq_handler_t handler;
    void* dev_id;
  };
  constexpr size_t kInline = 4;
  Call inline_calls[kInline];
  std::vector<Call> more;
  Call* calls = inline_calls;
  const size_t n = l.actions.size();
  if (n > kInline) {
    more.resize(n);
    calls = more.data();
  }
  for (size_t i = 0; i < n; ++i) calls[i] = Call{l.actions[i].handler, l.actions[i].dev_id};
  s.running = line;
  lk.unlock();
  ++t_hardirq_depth;
  for (size_t i = 0; i < n; ++i) calls[i].handler(line, calls[i].dev_id, nullptr);
  --t_hardirq_depth;
  lk.lock();
  s.running = -1;
  s.done_cv.notify_all();
  lk.unlock();
  local_irq_enable();
  RunTaskletsOnIrqExit();
}

void IrqWorker() {
  pthread_setname_np(pthread_self(), "irq");
  t_is_irq_thread = true;
  Irqs& s = I();
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(s.mu);
      s.work_cv.wait(lk, [&] { return NextLine(s) >= 0; });
    }
    // Interrupts off before the handlers are chosen: a thread that has
    // them off never sees a run in progress.
    local_irq_disable();
    std::unique_lock<std::mutex> lk(s.mu);
    int line = NextLine(s);
    if (line < 0) {
      lk.unlock();
      local_irq_enable();
      continue;
    }
    RunLine(lk, line);
  }
}

// With s.mu held: waits until line's handlers are not running. Not from
// the interrupt thread, which would wait for itself; with interrupts off
// no run is in progress.
void WaitNotRunning(std::unique_lock<std::mutex>& lk, unsigned int irq) {
  if (t_is_irq_thread || t_hardirq_depth > 0 || irqs_disabled()) return;
  I().done_cv.wait(lk, [&] { return I().running != static_cast<int>(irq); });
}

}  // namespace

int HardirqDepth() { return t_hardirq_depth; }

void FreeModuleIrqs(const std::string& module) {
  if (module.empty()) return;
  auto& s = I();
  std::unique_lock<std::mutex> lk(s.mu);
  for (unsigned int irq = 0; irq < NR_IRQS; ++irq) {
    auto& actions = s.lines[irq].actions;
    for (auto it = actions.begin(); it != actions.end();) {
      if (it->owner == module) {
        printk(KERN_ERR "%s: freeing IRQ%u (\"%s\") it left requested\n", module.c_str(), irq, it->name);
        it = actions.erase(it);
        WaitNotRunning(lk, irq);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace plat::kernel::detail

using plat::kernel::detail::I;

int request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags, const char* devname, void* dev_id) {
  if (irq >= NR_IRQS || handler == nullptr) return -EINVAL;
  std::string owner = plat::kernel::detail::ModuleOf(reinterpret_cast<const void*>(handler));
  auto& s = I();
  std::lock_guard<std::mutex> lk(s.mu);
  auto& line = s.lines[irq];
  if (!line.actions.empty()) {
    bool all_shared = (flags & SA_SHIRQ) != 0;
    for (const auto& a : line.actions) all_shared = all_shared && (a.flags & SA_SHIRQ) != 0;
    if (!all_shared) return -EBUSY;
  }
  line.actions.push_back({handler, flags, devname != nullptr ? devname : "", dev_id, std::move(owner)});
  if (!s.started) {
    s.started = true;
    std::thread(plat::kernel::detail::IrqWorker).detach();
  }
  s.work_cv.notify_all();
  return 0;
}

void free_irq(unsigned int irq, void* dev_id) {
  if (irq >= NR_IRQS) {
    printk(KERN_ERR "Trying to free IRQ%u\n", irq);
    return;
  }
  auto& s = I();
  std::unique_lock<std::mutex> lk(s.mu);
  auto& actions = s.lines[irq].actions;
  for (auto it = actions.begin(); it != actions.end(); ++it) {
    if (it->dev_id == dev_id) {
      actions.erase(it);
      plat::kernel::detail::WaitNotRunning(lk, irq);
      return;
    }
  }
  printk(KERN_ERR "Trying to free free IRQ%u\n", irq);
}

void disable_irq_nosync(unsigned int irq) {
  if (irq >= NR_IRQS) return;
  std::lock_guard<std::mutex> lk(I().mu);
  ++I().lines[irq].disabled;
}

void disable_irq(unsigned int irq) {
  if (irq >= NR_IRQS) return;
  std::unique_lock<std::mutex> lk(I().mu);
  ++I().lines[irq].disabled;
  plat::kernel::detail::WaitNotRunning(lk, irq);
}

void enable_irq(unsigned int irq) {
  if (irq >= NR_IRQS) return;
  std::lock_guard<std::mutex> lk(I().mu);
  auto& line = I().lines[irq];
  if (line.disabled == 0) {
    printk(KERN_ERR "enable_irq(%u) unbalanced\n", irq);
    return;
  }
  if (--line.disabled == 0) I().work_cv.notify_all();
}

void synchronize_irq(unsigned int irq) {
  if (irq >= NR_IRQS) return;
  std::unique_lock<std::mutex> lk(I().mu);
  plat::kernel::detail::WaitNotRunning(lk, irq);
}

namespace plat::kernel {

void RaiseIrq(unsigned int irq) {
  if (irq >= NR_IRQS) return;
  auto& s = detail::I();
  std::lock_guard<std::mutex> lk(s.mu);
  auto& line = s.lines[irq];
  if (line.actions.empty()) return;
  line.pending = true;
  s.work_cv.notify_all();
}

void DeliverIrq(unsigned int irq) {
  if (irq >= NR_IRQS) return;
  if (in_interrupt() || irqs_disabled()) {
    RaiseIrq(irq);
    return;
  }
  auto& s = detail::I();
  local_irq_disable();
  std::unique_lock<std::mutex> lk(s.mu);
  auto& line = s.lines[irq];
  if (line.actions.empty()) {
    lk.unlock();
    local_irq_enable();
    return;
  }
  line.pending = true;
  if (!detail::Deliverable(line)) {
    // Masked: the interrupt thread takes it when the line is enabled.
    lk.unlock();
    local_irq_enable();
    return;
  }
  detail::RunLine(lk, static_cast<int>(irq));
}

void SyncIrqs() {
  if (detail::t_is_irq_thread || detail::t_hardirq_depth > 0 || irqs_disabled()) return;
  auto& s = detail::I();
  std::unique_lock<std::mutex> lk(s.mu);
  s.done_cv.wait(lk, [&] { return s.running < 0 && detail::NextLine(s) < 0; });
}

unsigned long IrqCount(unsigned int irq) {
  if (irq >= NR_IRQS) return 0;
  std::lock_guard<std::mutex> lk(detail::I().mu);
  return detail::I().lines[irq].count;
}

}  // namespace plat::kernel

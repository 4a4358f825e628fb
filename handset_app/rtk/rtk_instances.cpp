// Process instances and the state and task queries.
#include <cerrno>
#include <cstring>

#include "handset_app/rtk/rtk_state.h"

using rtk::K;
using rtk::KernelLock;
using rtk::TaskControl;
using rtk::FindInstance;

namespace {

// The record of a pid for the instance calls; 0 for a function process,
// 1 for a state machine, -1 for anything else.
int KindOf(uint8_t pid, const RtkProcessRecord** rec) {
  *rec = pid < kRtkLiveProcessCount ? rtk::RecordOf(pid) : nullptr;
  if (*rec == nullptr) return -1;
  if ((*rec)->kind == kRtkFunctionProcess) return 0;
  if ((*rec)->kind == kRtkStateMachine && (*rec)->fsm != nullptr) return 1;
  return -1;
}

}  // namespace

// ---- Instances --------------------------------------------------------------

int Rtk05_3CreateProcessInstance(uint8_t pid, uint8_t* instance) {
  const RtkProcessRecord* rec;
  if (KindOf(pid, &rec) != 1) {
    RtkReportError(0xa0603);
    return 1;
  }
  auto* node = static_cast<RtkInstanceNode*>(RtkGetDynMemory(sizeof(RtkInstanceNode)));
  if (node == nullptr) return 1;
  uint8_t number = 0;
  {
    KernelLock lock;
    RtkFsmControl* fsm = rec->fsm;
    RtkInstanceNode* prev = nullptr;
    RtkInstanceNode* n = fsm->instances;
    while (n != nullptr && n->number == number) {
      prev = n;
      n = n->next;
      ++number;
    }
    if (number < kRtkMaxInstances) {
      node->next = n;
      node->current = node->previous = rec->initial;
      node->user_data = nullptr;
      node->number = number;
      if (prev == nullptr) {
        fsm->instances = node;
      } else {
        prev->next = node;
      }
    }
  }
  if (number >= kRtkMaxInstances) {
    RtkReleaseMemory(node);
    RtkReportError(0xa0607);
    if (instance != nullptr) *instance = 0;
    return 3;
  }
  if (instance != nullptr) *instance = number;
  return RtkOk;
}

int RtkDeleteProcessInstance(uint8_t pid, uint8_t instance) {
  const RtkProcessRecord* rec;
  if (KindOf(pid, &rec) != 1) {
    RtkReportError(0xa0803);
    return 1;
  }
  RtkInstanceNode* gone = nullptr;
  {
    KernelLock lock;
    RtkInstanceNode** link = &rec->fsm->instances;
    while (*link != nullptr && (*link)->number != instance) link = &(*link)->next;
    gone = *link;
    if (gone != nullptr) *link = gone->next;
  }
  if (gone == nullptr) {
    RtkReportError(0xa0805);
    return 2;
  }
  RtkReleaseMemory(gone);
  return RtkOk;
}

int RtkSetInstanceData(uint8_t pid, uint8_t instance, void* data) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa0c03);
    return 1;
  }
  {
    KernelLock lock;
    if (RtkInstanceNode* n = FindInstance(rec->fsm, instance)) {
      n->user_data = data;
      return RtkOk;
    }
  }
  RtkReportError(0xa0c05);
  return 2;
}

int RtkGetInstanceState(uint8_t pid, uint8_t instance, const RtkTransition** state) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa1a03);
    return 1;
  }
  {
    KernelLock lock;
    if (RtkInstanceNode* n = FindInstance(rec->fsm, instance)) {
      if (state != nullptr) *state = n->current;
      return RtkOk;
    }
  }
  RtkReportError(0xa1a05);
  return 2;
}

int RtkGetCurrentInstance(uint8_t pid, uint8_t* instance) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa0e03);
    return 1;
  }
  KernelLock lock;
  if (instance != nullptr) *instance = rec->fsm->instance;
  return RtkOk;
}

int Rtk05_9GetActiveProcessState(uint8_t pid, const RtkTransition** state) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa1203);
    return 1;
  }
  KernelLock lock;
  if (state != nullptr) *state = rec->fsm->current;
  return RtkOk;
}

int RtkGetPreviousState(uint8_t pid, const RtkTransition** state) {
  const RtkProcessRecord* rec;
  const int kind = KindOf(pid, &rec);
  if (kind == 0) return RtkOk;
  if (kind < 0) {
    RtkReportError(0xa1003);
    return 1;
  }
  KernelLock lock;
  if (state != nullptr) *state = rec->fsm->previous;
  return RtkOk;
}

// ---- Queries ----------------------------------------------------------------

int RtkGetCurrentAddress(RtkProcessAddress* address) {
  if (address == nullptr) return 1;
  rtk::Kernel& k = K();
  if (k.starting.load()) {
    *address = RtkAddress(0xFD, 0xFF);
    return RtkOk;
  }
  const uint8_t task = RtkCurrentTask();
  *address = task >= kRtkTaskCount ? RtkAddress(0xFF, 0xFF) : k.tasks[task].current.load();
  return RtkOk;
}

uint8_t Rtk06_3DetermineTaskNumber(uint8_t pid) {
  uint8_t task;
  if (!rtk::TaskOf(pid, &task)) {
    RtkReportError(0xc0603);
    return 0;
  }
  return task;
}

uint16_t RtkGetQueueLoad(uint8_t task, uint8_t flags) {
  if (task >= kRtkTaskCount) return 0;
  unsigned load = 0;
  bool failed = false;
  {
    KernelLock lock;
    TaskControl& tc = K().tasks[task];
    if (flags & 1) {
      struct msqid_ds ds {};
      if (plat_msgctl(tc.queue_id, IPC_STAT, &ds) != 0) {
        failed = true;
      } else {
        load += static_cast<unsigned>(ds.msg_qnum);
      }
      load += static_cast<unsigned>(tc.resend.size());
    }
    if (flags & 2) load += static_cast<unsigned>(tc.saved.size());
  }
  if (failed) RtkReportError(0x8c1045);
  return static_cast<uint16_t>(std::min(load, 0xFFFFu));
}

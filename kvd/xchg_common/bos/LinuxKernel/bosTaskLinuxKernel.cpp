// Kernel threads with real-time priorities by task class.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"

#include "platform/kernel/kapi.h"

namespace {

enum TaskFunction {
  kTaskInit,
  kTaskTerm,
  kTaskCreate,
  kTaskDestroy,
  kTaskSuspend,
  kTaskResume,
  kTaskExists,
  kTaskGetPriority,
  kTaskSetPriority,
  kTaskGetMyTaskId,
  kTaskGetIdFromName,
  kTaskGetNameFromId
};
const char* const kTaskNames[] = {"bosTaskInit",          "bosTaskTerm",          "bosTaskCreate",
                                  "bosTaskDestroy",       "bosTaskSuspend",       "bosTaskResume",
                                  "bosTaskExists",        "bosTaskGetPriority",   "bosTaskSetPriority",
                                  "bosTaskGetMyTaskId",   "bosTaskGetIdFromName", "bosTaskGetNameFromId"};
std::atomic<bool> gBosTaskInitialized{false};

constexpr unsigned int kDefaultPriorities[BOS_TASK_NUM_CLASSES] = {99, 75, 50, 25, 1, 0, 0};
unsigned int gTaskPriorities[BOS_TASK_NUM_CLASSES] = {99, 75, 50, 25, 1, 0, 0};
// Classes translated at task creation (0x8007 is not).
constexpr BOS_TASK_CLASS kLastTranslatedClass = BOS_TASK_CLASS_IDLE;
constexpr unsigned int kMaxNativePriority = 99;

// Lives in the creator's frame until the new thread has copied it.
struct StartRecord {
  struct semaphore started;  // count 0: given once the thread has its copy
  BOS_TASK_ARG arg;
  BOS_TASK_ENTRY entry;
  unsigned int priority;
  char name[TASK_COMM_LEN];
};

int newThread(void* p) {
  auto* start = static_cast<StartRecord*>(p);
  // Names the thread and blocks every signal.
  daemonize("%s", start->name);
  if (setScheduler(current, SCHED_FIFO, static_cast<int>(start->priority)) != 0) {
    printk(KERN_ERR "BOS: failed to set rt_priority %i for thread\n", static_cast<int>(start->priority));
  }
  BOS_TASK_ARG arg = start->arg;
  BOS_TASK_ENTRY entry = start->entry;
  for (int sig : {SIGHUP, SIGINT, SIGKILL, SIGTERM, SIGSTOP}) allow_signal(sig);
  up(&start->started);  // the record is gone after this
  if (entry != nullptr) entry(arg);
  daemonize("EndThread");
  return 0;
}

}  // namespace

BOS_STATUS bosTaskInit() {
  XCHG_ASSERT(!gBosTaskInitialized);
  bosErrorAddFunctionStrings(BOS_TASK_MODULE, kTaskNames, static_cast<int>(ARRAY_SIZE(kTaskNames)));
  std::memcpy(gTaskPriorities, kDefaultPriorities, sizeof gTaskPriorities);
  gBosTaskInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosTaskTerm() {
  XCHG_ASSERT(gBosTaskInitialized);
  gBosTaskInitialized = false;
  return BOS_STATUS_OK;
}

void bosTaskSetClassPriorities(const unsigned int priorities[BOS_TASK_NUM_CLASSES]) {
  XCHG_ASSERT(priorities != NULL);
  if (priorities != nullptr) std::memcpy(gTaskPriorities, priorities, sizeof gTaskPriorities);
}

unsigned int bosTaskCalcNativePriority(BOS_TASK_CLASS taskClass) {
  if (taskClass >= BOS_TASK_CLASS_HIGHEST && taskClass <= kLastTranslatedClass) {
    return gTaskPriorities[taskClass - BOS_TASK_CLASS_HIGHEST];
  }
  return taskClass;
}

BOS_TASK_CLASS bosTaskCalcTaskClass(unsigned int nativePriority) {
  for (unsigned int i = 0; i < BOS_TASK_NUM_CLASSES; ++i) {
    if (gTaskPriorities[i] == nativePriority) return BOS_TASK_CLASS_HIGHEST + i;
  }
  return nativePriority;
}

BOS_STATUS bosTaskCreate(const char* name, int stackSize, BOS_TASK_CLASS taskClass, BOS_TASK_ENTRY entry,
                         BOS_TASK_ARG arg, BOS_TASK_ID* taskId) {
  (void)stackSize;
  XCHG_ASSERT(gBosTaskInitialized);
  XCHG_ASSERT(taskId != NULL);
  if (taskId == nullptr) return BOS_STATUS_ERR;
  unsigned int priority = bosTaskCalcNativePriority(taskClass);
  if (priority > kMaxNativePriority) {
    return bosErrorCheckStatusLinuxKernel(-EINVAL, BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskCreate));
  }
  StartRecord start;
  sema_init(&start.started, 0);
  start.arg = arg;
  start.entry = entry;
  start.priority = priority;
  std::snprintf(start.name, sizeof start.name, "%s", name != nullptr ? name : "");
  int pid = kernel_thread(newThread, &start, CLONE_FS | CLONE_FILES | CLONE_SIGHAND);
  if (pid < 0) return bosErrorCheckStatusLinuxKernel(pid, BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskCreate));
  down(&start.started);
  *taskId = pid;
  bosLog(BOS_LOG_USER1, __func__, "svOsTaskCreate: \n");
  bosLog(BOS_LOG_USER1, __func__, " TASK NAME      = %s \n", start.name);
  bosLog(BOS_LOG_USER1, __func__, " TASK_PRIORITY  = %lu \n", static_cast<unsigned long>(priority));
  return BOS_STATUS_OK;
}

BOS_STATUS bosTaskDestroy(BOS_TASK_ID* taskId) {
  XCHG_ASSERT(gBosTaskInitialized);
  if (taskId != nullptr) {
    if (*taskId != 0) kill_proc(*taskId, SIGKILL, 1);
    *taskId = 0;
  }
  return BOS_STATUS_OK;
}

BOS_STATUS bosTaskGetMyTaskId(BOS_TASK_ID* taskId) {
  XCHG_ASSERT(gBosTaskInitialized);
  XCHG_ASSERT(taskId != NULL);
  if (taskId == nullptr) return BOS_STATUS_ERR;
  *taskId = current->pid;
  return BOS_STATUS_OK;
}

BOS_STATUS bosTaskSuspend(BOS_TASK_ID* taskId) {
  (void)taskId;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskSuspend));
}

BOS_STATUS bosTaskResume(BOS_TASK_ID* taskId) {
  (void)taskId;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskResume));
}

BOS_STATUS bosTaskExists(BOS_TASK_ID* taskId) {
  (void)taskId;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskExists));
}

BOS_STATUS bosTaskGetPriority(BOS_TASK_ID* taskId, BOS_TASK_CLASS* taskClass) {
  (void)taskId;
  (void)taskClass;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskGetPriority));
}

BOS_STATUS bosTaskSetPriority(BOS_TASK_ID* taskId, BOS_TASK_CLASS taskClass) {
  (void)taskId;
  (void)taskClass;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskSetPriority));
}

BOS_STATUS bosTaskGetIdFromName(const char* name, BOS_TASK_ID* taskId) {
  (void)name;
  (void)taskId;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskGetIdFromName));
}

BOS_STATUS bosTaskGetNameFromId(const BOS_TASK_ID* taskId, char* name, int size) {
  (void)taskId;
  (void)name;
  (void)size;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TASK_MODULE, kTaskGetNameFromId));
}

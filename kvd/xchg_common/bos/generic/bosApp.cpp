// The layer's start and end, and the application-start frame.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosSocket.h"
#include "kvd/xchg_common/blog/src/blog.h"

#include "platform/kernel/kapi.h"

namespace {

constexpr int kNumTaskBlocks = 16;
constexpr size_t kTaskNameSize = 32;
constexpr int kAppStackSize = 0x4000;

struct TaskControlBlock {
  char name[kTaskNameSize];
  BOS_TASK_INIT_EXIT init;
  BOS_TASK_ENTRY main;
  BOS_TASK_INIT_EXIT deInit;
  BOS_TASK_ID taskId;
  int inUse;
};

struct AppTask {
  const char* name;
  int stackSize;
  BOS_TASK_ENTRY entry;
  BOS_TASK_ARG arg;
  int reserved;
  BOS_TASK_ID taskId;
  BOS_TASK_CLASS taskClass;
};

struct AppControl {
  uint32_t word;
  TaskControlBlock tcb[kNumTaskBlocks];
  BOS_MUTEX tableMutex;
  AppTask app;
};

AppControl boszcb;
BOS_BOOL gBosInitialized = BOS_FALSE;
BLOG_MOD_HANDLE gBosLogHandle = 0;
thread_local bool t_inBosLog = false;

// The layer's lines go to the logger under the module "BOS"; a line the
// logger itself causes (a failing take inside it) goes to printk.
void BosBlogHook(BOS_LOG_KIND kind, const char* func, const char* fmt, va_list ap) {
  char text[BLOG_STRING_SIZE];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (t_inBosLog) {
    printk("%s", text);
    return;
  }
  t_inBosLog = true;
  switch (kind) {
    case BOS_LOG_ERROR: blogStrErrFunc(gBosLogHandle, func, "%s", text); break;
    case BOS_LOG_FUNC: blogStrFncFunc(gBosLogHandle, func, "%s", text); break;
    case BOS_LOG_USER1: blogStrUsrFunc(gBosLogHandle, func, BLOG_SEV_USR1, "%s", text); break;
    case BOS_LOG_USER8: blogStrUsrFunc(gBosLogHandle, func, BLOG_SEV_USR8, "%s", text); break;
    case BOS_LOG_ALWAYS: blogStrAlwaysFunc(gBosLogHandle, func, "%s", text); break;
  }
  t_inBosLog = false;
}

BOS_STATUS bosLogInit() {
  BOS_BOOL status = blogInit(nullptr, nullptr);
  XCHG_ASSERT(status == BOS_TRUE);
  if (status != BOS_TRUE) return BOS_STATUS_ERR;
  gBosLogHandle = blogAddDefaultModule("BOS");
  bosLogSetHook(BosBlogHook);
  return BOS_STATUS_OK;
}

BOS_STATUS bosLogTerm() {
  bosLogSetHook(nullptr);
  blogTerm();
  gBosLogHandle = 0;
  return BOS_STATUS_OK;
}

}  // namespace

BOS_STATUS bosAppInit() {
  bosLog(BOS_LOG_FUNC, __func__, "Enter bosAppInit \n");
  std::memset(&boszcb, 0, sizeof boszcb);
  BOS_STATUS status = bosMutexCreate("aoTM", &boszcb.tableMutex);
  if (status != BOS_STATUS_OK) {
    bosLog(BOS_LOG_ERROR, __func__, "bosAppInit: Initialization error, cleaning up semaphores/mutexes\n");
    if (boszcb.tableMutex != nullptr) bosMutexDestroy(&boszcb.tableMutex);
    return status;
  }
  bosLog(BOS_LOG_FUNC, __func__, "Exit bosAppInit \n");
  return BOS_STATUS_OK;
}

BOS_STATUS bosAppStart(BOS_TASK_ENTRY entry, BOS_TASK_ARG arg) {
  bosLog(BOS_LOG_FUNC, __func__, "Enter bosStartApp\n");
  boszcb.app = AppTask{"aoAP", kAppStackSize, entry, arg, 0, 0, BOS_TASK_CLASS_MED};
  BOS_STATUS status = bosTaskCreateMain(boszcb.app.name, boszcb.app.stackSize, boszcb.app.taskClass, nullptr,
                                        boszcb.app.entry, nullptr, nullptr, &boszcb.app.taskId);
  bosLog(BOS_LOG_FUNC, __func__, "Exit bosStartApp\n");
  return status;
}

BOS_STATUS bosTaskCreateMain(const char* name, int stackSize, BOS_TASK_CLASS taskClass, BOS_TASK_INIT_EXIT init,
                             BOS_TASK_ENTRY main, BOS_TASK_INIT_EXIT deInit, BOS_TASK_ARG arg,
                             BOS_TASK_ID* taskId) {
  bosLog(BOS_LOG_FUNC, __func__, "Enter TaskCreate %s\n", name != nullptr ? name : "");
  if (bosMutexAcquire(&boszcb.tableMutex) != BOS_STATUS_OK) return BOS_STATUS_ERR;
  TaskControlBlock* tcb = nullptr;
  for (auto& b : boszcb.tcb) {
    if (b.inUse == 0) {
      tcb = &b;
      break;
    }
  }
  if (tcb == nullptr) {
    bosMutexRelease(&boszcb.tableMutex);
    return BOS_STATUS_ERR;
  }
  tcb->inUse = 1;
  std::snprintf(tcb->name, sizeof tcb->name, "%s", name != nullptr ? name : "");
  tcb->init = init;
  tcb->main = main;
  tcb->deInit = deInit;
  bosLog(BOS_LOG_ALWAYS, __func__, "TaskCreate - spawn new task %s\n", tcb->name);
  BOS_STATUS status = bosTaskCreate(tcb->name, stackSize, taskClass, AppTemplateTaskMain, arg, &tcb->taskId);
  if (status != BOS_STATUS_OK) {
    std::memset(tcb, 0, sizeof *tcb);
  } else if (taskId != nullptr) {
    *taskId = tcb->taskId;
  }
  bosMutexRelease(&boszcb.tableMutex);
  bosLog(BOS_LOG_FUNC, __func__, "Exit TaskCreate \n");
  return status;
}

void AppTemplateTaskMain(BOS_TASK_ARG arg) {
  BOS_TASK_ID self = 0;
  bosTaskGetMyTaskId(&self);
  // The creator stores the id under the table mutex before releasing it.
  if (bosMutexAcquire(&boszcb.tableMutex) != BOS_STATUS_OK) return;
  TaskControlBlock found{};
  bool matched = false;
  for (auto& b : boszcb.tcb) {
    if (b.inUse != 0 && b.taskId == self) {
      found = b;
      std::memset(&b, 0, sizeof b);
      matched = true;
      break;
    }
  }
  bosMutexRelease(&boszcb.tableMutex);
  if (!matched) {
    bosLog(BOS_LOG_ERROR, __func__, "HUGE trouble in big China!!! Couldn't start bosTaskMain! taskid=0x%x\n",
           static_cast<unsigned>(self));
    return;
  }
  if (found.init != nullptr) found.init(arg);
  if (found.main != nullptr) found.main(arg);
  if (found.deInit != nullptr) found.deInit(arg);
}

BOS_BOOL bosIsInitialized() { return gBosInitialized; }

BOS_STATUS bosInit() {
  XCHG_ASSERT(!gBosInitialized);
  using Step = BOS_STATUS (*)();
  for (Step step : {bosErrorInit, bosSleepInit, bosSemInit, bosMutexInit, bosTaskInit, bosSocketInit, bosTimeInit,
                    bosCritSectInit, bosLogInit, bosAppInit}) {
    BOS_STATUS status = step();
    if (status != BOS_STATUS_OK) return status;
  }
  gBosInitialized = BOS_TRUE;
  return BOS_STATUS_OK;
}

BOS_STATUS bosTerm() {
  XCHG_ASSERT(gBosInitialized);
  if (boszcb.tableMutex != nullptr) bosMutexDestroy(&boszcb.tableMutex);
  using Step = BOS_STATUS (*)();
  for (Step step : {bosLogTerm, bosTimeTerm, bosSocketTerm, bosTaskTerm, bosMutexTerm, bosSemTerm, bosSleepTerm, bosErrorTerm}) {
    BOS_STATUS status = step();
    if (status != BOS_STATUS_OK) return status;
  }
  gBosInitialized = BOS_FALSE;
  return BOS_STATUS_OK;
}

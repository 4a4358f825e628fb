// The operating-system layer as a whole (start and end) and its
// application-start frame.
#pragma once

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

// Initialises error names, sleep, semaphores, mutexes, tasks, time,
// critical sections, the log and the application frame, stopping at the
// first failure. Once, before any thread of the layer exists.
BOS_STATUS bosInit();
// Ends log, time, tasks, mutexes, semaphores, sleep and error names.
BOS_STATUS bosTerm();
BOS_BOOL bosIsInitialized();

typedef BOS_STATUS (*BOS_TASK_INIT_EXIT)(BOS_TASK_ARG arg);

BOS_STATUS bosAppInit();
// Starts entry(arg) as the application task "aoAP".
BOS_STATUS bosAppStart(BOS_TASK_ENTRY entry, BOS_TASK_ARG arg);
// Starts a task that runs init (if any), main, then deInit (if any), with
// arg; one of 16 control blocks while it starts.
BOS_STATUS bosTaskCreateMain(const char* name, int stackSize, BOS_TASK_CLASS taskClass, BOS_TASK_INIT_EXIT init,
                             BOS_TASK_ENTRY main, BOS_TASK_INIT_EXIT deInit, BOS_TASK_ARG arg,
                             BOS_TASK_ID* taskId);
void AppTemplateTaskMain(BOS_TASK_ARG arg);

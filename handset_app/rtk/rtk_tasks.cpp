// The handset's kernel tables and task bodies, and the kernel start with
// them. Each body stores its thread id for the fatal-signal report, does
// its start-up work and runs the task loop (tasks 4 and 16 run their own
// loops, task 0 its start job). The kernel names the thread and records
// its priority before the body runs.
#include "handset_app/rtk/rtk_tasks.h"

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/eep/fmm.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/hw_watchdog.h"
#include "handset_app/files/fss.h"
#include "handset_app/files/mea.h"
#include "handset_app/interim/interim_services.h"
#include "handset_app/kld_main/thread_tables.h"

namespace {

// Each value must equal the last field of the process's record and its position in kProcessIndex,
// since the loop finds a record by comparing pids.
constexpr uint8_t kPidHau = 0, kPidMel = 1, kPidCyc = 2, kPidEnv = 3, kPidHsmc = 7;
constexpr uint8_t kPidHsc = 11, kPidClk = 12, kPidFmm = 14, kPidSr = 32, kPidHbat = 33;
constexpr uint8_t kPidMat = 34, kPidHeci = 36;
constexpr uint32_t kSleepVoteStart = 0x800000;

// Indexed by pid, with one control per process and not per instance. Function processes and pids
// 35 and 41 have no record that points at their entry.
RtkFsmControl g_fsm[kRtkLiveProcessCount];

// Process records by task; the index of a record is its event group.
const RtkProcessRecord kTask1Records[] = {
    {&g_fsm[0], nullptr, s_interim_DefaultState, kRtkStateMachine, 0},  // HAU
};
// Both MEL instances that Task2 creates run from this one record and share g_fsm[1]; the instance
// number in the address tells them apart.
const RtkProcessRecord kTask2Records[] = {
    {&g_fsm[1], nullptr, s_interim_DefaultState, kRtkStateMachine, 1},  // MEL
};
// One thread serves all three, so their handlers never overlap. Event bits 0 to 3 go to CYC, 4 to
// 7 to ENV and 8 to 11 to HACD; changing the order of the rows would move the events.
const RtkProcessRecord kTask3Records[] = {
    {&g_fsm[2], nullptr, s_interim_DefaultState, kRtkStateMachine, 2},  // CYC
    {&g_fsm[3], nullptr, s_interim_EnvState, kRtkStateMachine, 3},  // ENV
    {&g_fsm[4], nullptr, s_interim_DefaultState, kRtkStateMachine, 4},  // HACD
};
// Task 4 does not enter RtkTaskLoop, so that loop never calls this function. The record keeps pid
// 5 reachable through the descriptor and kProcessIndex.
const RtkProcessRecord kTask4Records[] = {
    {nullptr, interim_UnexpectedMessage, nullptr, kRtkFunctionProcess, 5},  // SIPTX
};
const RtkProcessRecord kTask5Records[] = {
    {nullptr, interim_UnexpectedMessage, nullptr, kRtkFunctionProcess, 6},  // SIPRX
};
const RtkProcessRecord kTask6Records[] = {
    {&g_fsm[7], nullptr, s_interim_DefaultState, kRtkStateMachine, 7},  // HSMC
    {&g_fsm[8], nullptr, s_interim_DefaultState, kRtkStateMachine, 8},  // SAP
};
// An event word has just four groups, so the fifth record, ACC, cannot own one. It is reached by
// messages and timers, which are matched by pid.
const RtkProcessRecord kTask7Records[] = {
    {nullptr, interim_UnexpectedMessage, nullptr, kRtkFunctionProcess, 9},  // DKBD
    {&g_fsm[10], nullptr, s_interim_DefaultState, kRtkStateMachine, 10},  // HKBD
    {&g_fsm[11], nullptr, s_interim_DefaultState, kRtkStateMachine, 11},  // HSC
    {&g_fsm[12], nullptr, s_interim_DefaultState, kRtkStateMachine, 12},  // CLK
    {&g_fsm[13], nullptr, s_interim_DefaultState, kRtkStateMachine, 13},  // ACC
};
// The two kinds side by side: FMM goes through the row search from s_fmm_InitState, while
// FvmiHandleAnswer gets its blocks directly and has neither states nor a save list.
const RtkProcessRecord kTask8Records[] = {
    {&g_fsm[14], nullptr, s_fmm_InitState, kRtkStateMachine, 14},  // FMM
    {nullptr, FvmiHandleAnswer, nullptr, kRtkFunctionProcess, 15},  // FVMI
};
// Of these eleven, only the first four, pids 16 to 19, can own event groups. The others are
// reached by pid alone.
const RtkProcessRecord kTask9Records[] = {
    {&g_fsm[16], nullptr, s_interim_DefaultState, kRtkStateMachine, 16},  // SPE
    {&g_fsm[17], nullptr, s_interim_DefaultState, kRtkStateMachine, 17},  // SPM
    {&g_fsm[18], nullptr, s_interim_DefaultState, kRtkStateMachine, 18},  // SPP
    {&g_fsm[19], nullptr, s_interim_DefaultState, kRtkStateMachine, 19},  // SPD
    {&g_fsm[20], nullptr, s_interim_DefaultState, kRtkStateMachine, 20},  // SPS
    {&g_fsm[21], nullptr, s_interim_DefaultState, kRtkStateMachine, 21},  // SPN
    {&g_fsm[22], nullptr, s_interim_DefaultState, kRtkStateMachine, 22},  // SPC
    {&g_fsm[23], nullptr, s_interim_DefaultState, kRtkStateMachine, 23},  // SPO_N
    {&g_fsm[24], nullptr, s_interim_DefaultState, kRtkStateMachine, 24},  // SMM
    {&g_fsm[25], nullptr, s_interim_DefaultState, kRtkStateMachine, 25},  // SPG
    {&g_fsm[26], nullptr, s_interim_DefaultState, kRtkStateMachine, 26},  // SPI
};
const RtkProcessRecord kTask10Records[] = {
    {&g_fsm[27], nullptr, s_interim_DefaultState, kRtkStateMachine, 27},  // MMI
    {&g_fsm[28], nullptr, s_interim_DefaultState, kRtkStateMachine, 28},  // STK
    {&g_fsm[29], nullptr, s_interim_DefaultState, kRtkStateMachine, 29},  // EDP
    {&g_fsm[30], nullptr, s_interim_DefaultState, kRtkStateMachine, 30},  // SMO
    {&g_fsm[31], nullptr, s_interim_DefaultState, kRtkStateMachine, 31},  // SMPB
};
// The record order fixes the event groups and the indexes in kProcessIndex. Task11 creates the
// instances in the opposite order, which changes neither.
const RtkProcessRecord kTask11Records[] = {
    {&g_fsm[32], nullptr, s_interim_DefaultState, kRtkStateMachine, 32},  // SR
    {&g_fsm[33], nullptr, s_interim_DefaultState, kRtkStateMachine, 33},  // HBAT
    {&g_fsm[34], nullptr, s_interim_DefaultState, kRtkStateMachine, 34},  // MAT
};
// Pid 35 is left out here: it belongs to task 12, which has no records.
const RtkProcessRecord kTask13Records[] = {
    {&g_fsm[36], nullptr, s_interim_DefaultState, kRtkStateMachine, 36},  // HECI
};
// MEA begins in its own state, s_mea_Starting, and not in the default state SPA shares with many
// others.
const RtkProcessRecord kTask14Records[] = {
    {&g_fsm[37], nullptr, s_interim_DefaultState, kRtkStateMachine, 37},  // SPA
    {&g_fsm[38], nullptr, s_mea_Starting, kRtkStateMachine, 38},  // MEA
};
const RtkProcessRecord kTask15Records[] = {
    {&g_fsm[39], nullptr, s_interim_DefaultState, kRtkStateMachine, 39},  // WIFI
    {&g_fsm[40], nullptr, s_interim_DefaultState, kRtkStateMachine, 40},  // PROV
};
const RtkProcessRecord kTask17Records[] = {
    {&g_fsm[42], nullptr, s_interim_DefaultState, kRtkStateMachine, 42},  // MMS
    {&g_fsm[43], nullptr, s_interim_DefaultState, kRtkStateMachine, 43},  // MMSPCI
};
const RtkProcessRecord kTask18Records[] = {
    {&g_fsm[44], nullptr, s_interim_DefaultState, kRtkStateMachine, 44},  // MMSMEDIA
};
const RtkProcessRecord kTask19Records[] = {
    {&g_fsm[45], nullptr, s_interim_DefaultState, kRtkStateMachine, 45},  // MMSNET
};
const RtkProcessRecord kTask20Records[] = {
    {&g_fsm[46], nullptr, s_interim_DefaultState, kRtkStateMachine, 46},  // MMSSM
};
const RtkProcessRecord kTask21Records[] = {
    {&g_fsm[47], nullptr, s_interim_DefaultState, kRtkStateMachine, 47},  // WCTR
    {&g_fsm[48], nullptr, s_interim_DefaultState, kRtkStateMachine, 48},  // WNET
};

// Tasks 1..21 (task 0 has none; tasks 12 and 16 have no records).
const RtkTaskDescriptor kDescriptors[] = {
    {kTask1Records, 1, 1, 1},
    {kTask2Records, 2, 2, 1},
    {kTask3Records, 3, 3, 3},
    {kTask4Records, 4, 4, 1},
    {kTask5Records, 5, 5, 1},
    {kTask6Records, 6, 6, 2},
    {kTask7Records, 7, 7, 5},
    {kTask8Records, 8, 8, 2},
    {kTask9Records, 9, 9, 11},
    {kTask10Records, 10, 10, 5},
    {kTask11Records, 11, 11, 3},
    {nullptr, 12, 12, 0},
    {kTask13Records, 13, 13, 1},
    {kTask14Records, 14, 14, 2},
    {kTask15Records, 15, 15, 2},
    {nullptr, 16, 16, 0},
    {kTask17Records, 17, 17, 2},
    {kTask18Records, 18, 18, 1},
    {kTask19Records, 19, 19, 1},
    {kTask20Records, 20, 20, 1},
    {kTask21Records, 21, 21, 2},
};

// The position of a row is the pid; the row gives the task's descriptor and the index of the
// record in it. Pid 24 leads to kDescriptors[8], which is task 9, and its record 8. Rows 35 and 41
// point at descriptors with a count of 0 and null records, so the count has to be looked at before
// a record is read.
const RtkProcessIndex kProcessIndex[kRtkLiveProcessCount] = {
    {&kDescriptors[0], 0},  // 0 HAU
    {&kDescriptors[1], 0},  // 1 MEL
    {&kDescriptors[2], 0},  // 2 CYC
    {&kDescriptors[2], 1},  // 3 ENV
    {&kDescriptors[2], 2},  // 4 HACD
    {&kDescriptors[3], 0},  // 5 SIPTX
    {&kDescriptors[4], 0},  // 6 SIPRX
    {&kDescriptors[5], 0},  // 7 HSMC
    {&kDescriptors[5], 1},  // 8 SAP
    {&kDescriptors[6], 0},  // 9 DKBD
    {&kDescriptors[6], 1},  // 10 HKBD
    {&kDescriptors[6], 2},  // 11 HSC
    {&kDescriptors[6], 3},  // 12 CLK
    {&kDescriptors[6], 4},  // 13 ACC
    {&kDescriptors[7], 0},  // 14 FMM
    {&kDescriptors[7], 1},  // 15 FVMI
    {&kDescriptors[8], 0},  // 16 SPE
    {&kDescriptors[8], 1},  // 17 SPM
    {&kDescriptors[8], 2},  // 18 SPP
    {&kDescriptors[8], 3},  // 19 SPD
    {&kDescriptors[8], 4},  // 20 SPS
    {&kDescriptors[8], 5},  // 21 SPN
    {&kDescriptors[8], 6},  // 22 SPC
    {&kDescriptors[8], 7},  // 23 SPO_N
    {&kDescriptors[8], 8},  // 24 SMM
    {&kDescriptors[8], 9},  // 25 SPG
    {&kDescriptors[8], 10},  // 26 SPI
    {&kDescriptors[9], 0},  // 27 MMI
    {&kDescriptors[9], 1},  // 28 STK
    {&kDescriptors[9], 2},  // 29 EDP
    {&kDescriptors[9], 3},  // 30 SMO
    {&kDescriptors[9], 4},  // 31 SMPB
    {&kDescriptors[10], 0},  // 32 SR
    {&kDescriptors[10], 1},  // 33 HBAT
    {&kDescriptors[10], 2},  // 34 MAT
    {&kDescriptors[11], 0},  // 35 HI2C
    {&kDescriptors[12], 0},  // 36 HECI
    {&kDescriptors[13], 0},  // 37 SPA
    {&kDescriptors[13], 1},  // 38 MEA
    {&kDescriptors[14], 0},  // 39 WIFI
    {&kDescriptors[14], 1},  // 40 PROV
    {&kDescriptors[15], 0},  // 41 FSS
    {&kDescriptors[16], 0},  // 42 MMS
    {&kDescriptors[16], 1},  // 43 MMSPCI
    {&kDescriptors[17], 0},  // 44 MMSMEDIA
    {&kDescriptors[18], 0},  // 45 MMSNET
    {&kDescriptors[19], 0},  // 46 MMSSM
    {&kDescriptors[20], 0},  // 47 WCTR
    {&kDescriptors[20], 1},  // 48 WNET
};

// The array starts with task 1, so task 9 is entry 8. Task 0 would fall before the array: callers
// keep to 1 to 21.
const RtkTaskDescriptor* Desc(uint8_t task) { return &kDescriptors[task - 1]; }

// The number of the new instance is not passed on; the callers need only that the instance exists
// before their loop starts.
void Create(uint8_t pid) {
  uint8_t instance;
  Rtk05_3CreateProcessInstance(pid, &instance);
}

// Whether the loop ends by a kernel stop (0) or a fatal delivery (1 or 2), the thread body ends
// the same way.
void* Loop(uint8_t task) {
  RtkTaskLoop(Desc(task));
  return nullptr;
}

// Task 0: runs once every other task waits.
void* Task0(void*) {
  ThreadTableSetRtk(0);
  dpw_OpenPowerControl();
  dsp_Initialize();
  rap0_SortBroadcastedMessages();
  void* start = RtkGetMemory(8);
  // ENV is both sender and receiver. Its instance has to exist by now, or task 3's loop would end
  // on this message; Task3 creates it before it enters the loop. `start` goes with the message and
  // is not touched here again.
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPidEnv), RtkAddress(0, kPidEnv),
                          gv_hw_StartRequestId.load(), start);
  din2_29StartWDTTimer();
  dpw0_1SleepModeForbiden(kSleepVoteStart);
  return nullptr;
}

void* Task1(void*) {
  ThreadTableSetRtk(1);
  // Instances are created before the loop starts, here and in the bodies below. A message for a
  // state machine without its instance ends the loop with 2, whereas messages that come during
  // start-up simply wait in the queue.
  Create(kPidHau);
  hau_Init();
  return Loop(1);
}

void* Task2(void*) {
  ThreadTableSetRtk(2);
  // Two calls for the same pid make two instances, each with its own node and so its own current
  // state.
  Create(kPidMel);
  Create(kPidMel);
  return Loop(2);
}

void* Task3(void*) {
  ThreadTableSetRtk(3);
  // ENV comes first although CYC has the lower pid. The order of creation has no bearing on
  // dispatch, which goes by pid and instance.
  Create(kPidEnv);
  hacd_CreateProcess();
  Create(kPidCyc);
  return Loop(3);
}

void* Task4(void*) {
  ThreadTableSetRtk(4);
  siptxinit();
  return nullptr;
}

void* Task5(void*) {
  ThreadTableSetRtk(5);
  // SIPRX is a function process: the loop calls it by pid without looking for an instance, so none
  // is created here.
  siprxinit();
  return Loop(5);
}

void* Task6(void*) {
  ThreadTableSetRtk(6);
  Create(kPidHsmc);
  sap_InitProcess();
  return Loop(6);
}

// DKBD has no step of its own here because it is a function process; the other four records are
// state machines and need instances.
void* Task7(void*) {
  ThreadTableSetRtk(7);
  Create(kPidHsc);
  hkbd_Init();
  Create(kPidClk);
  acc1_100InitInstance();
  return Loop(7);
}

void* Task8(void*) {
  ThreadTableSetRtk(8);
  // Only FMM needs an instance. FVMI, the other process of this task, is a plain function.
  Create(kPidFmm);
  return Loop(8);
}

// The start-up calls run one after another on this thread. A call that blocks holds up the ones
// after it, and with them all deliveries of the task.
void* Task9(void*) {
  ThreadTableSetRtk(9);
  upv5_11InitAlphabeticalIndex();
  spe1_100InitInstance();
  spm0_0InitProcess();
  spd0_0InitInstance();
  sps1_0InitProcess();
  spn0_0Init();
  spc0_CreateProcessInstance();
  spp_InitProcess();
  smm1_0InitProcess();
  spg0_01InitInstance();
  spi0_01InitInstance();
  return Loop(9);
}

// As in task 9, nothing is delivered to these processes until the last start-up call has returned.
// A start-up call that sends to a neighbour in this task must not wait for the answer.
void* Task10(void*) {
  ThreadTableSetRtk(10);
  edp0_0Init();
  stk0_0InitProcess();
  mmi_StartProcess();
  smc0_0Init();
  smo2_00InitInstance();
  smb0_0InitInstance();
  return Loop(10);
}

void* Task11(void*) {
  ThreadTableSetRtk(11);
  Create(kPidMat);
  Create(kPidHbat);
  Create(kPidSr);
  return Loop(11);
}

void* Task13(void*) {
  ThreadTableSetRtk(13);
  Create(kPidHeci);
  return Loop(13);
}

void* Task14(void*) {
  ThreadTableSetRtk(14);
  spa0_0InitInstance();
  mea_Init();
  return Loop(14);
}

void* Task15(void*) {
  ThreadTableSetRtk(15);
  wifi0_0Init();
  prov0_0Init();
  return Loop(15);
}

// Pid 41 has no process record, so RtkTaskLoop could not dispatch to it. The file server runs its
// own loop, and the thread ends when that returns.
void* Task16(void*) {
  ThreadTableSetRtk(16);
  Fs10_00FileServer();
  return nullptr;
}

void* Task17(void*) {
  ThreadTableSetRtk(17);
  mmsctr0_0Init();
  mmspci0_0Init();
  return Loop(17);
}

void* Task18(void*) {
  ThreadTableSetRtk(18);
  mmsmedia0_0Init();
  return Loop(18);
}

void* Task19(void*) {
  ThreadTableSetRtk(19);
  mmsnet0_0Init();
  return Loop(19);
}

void* Task20(void*) {
  ThreadTableSetRtk(20);
  return Loop(20);
}

void* Task21(void*) {
  ThreadTableSetRtk(21);
  wctr_InitProcess();
  wnt_InitProcess();
  return Loop(21);
}

// The given stack sizes are the handset's; the kernel raises them to the
// host's minimum.
const RtkTaskDefinition kTasks[kRtkTaskCount] = {
    {"Task0", 1, 4096, Task0, 0xFD, 0xFF},
    {"RtkTask1", 76, 8192, Task1, 0xFF, 0xFF},
    {"RtkTask2", 75, 16384, Task2, 0xFF, 0xFF},
    {"RtkTask3", 74, 16384, Task3, 0xFF, 0xFF},
    {"RtkTask4", 73, 16384, Task4, 0xFF, 0xFF},
    {"RtkTask5", 72, 32768, Task5, 0xFF, 0xFF},
    {"RtkTask6", 71, 32768, Task6, 0xFF, 0xFF},
    {"RtkTask7", 66, 32768, Task7, 0xFF, 0xFF},
    {"RtkTask8", 63, 8192, Task8, 0xFF, 0xFF},
    {"RtkTask9", 59, 32768, Task9, 0xFF, 0xFF},
    {"RtkTask10", 55, 65535, Task10, 0xFF, 0xFF},
    {"RtkTask11", 53, 32768, Task11, 0xFF, 0xFF},
    {nullptr, 78, 4096, nullptr, 0xFF, 0xFF},
    {"RtkTask13", 77, 16384, Task13, 0xFF, 0xFF},
    {"RtkTask14", 60, 32768, Task14, 0xFF, 0xFF},
    {"RtkTask15", 52, 32768, Task15, 0xFF, 0xFF},
    {"Fs10_00FileServer", 61, 8192, Task16, 0, 41},
    {"RtkTask17", 56, 8192, Task17, 0xFF, 0xFF},
    {"RtkTask18", 58, 8192, Task18, 0xFF, 0xFF},
    {"RtkTask19", 57, 8192, Task19, 0xFF, 0xFF},
    {"RtkTask20", 54, 8192, Task20, 0xFF, 0xFF},
    {"RtkTask21", 62, 16384, Task21, 0xFF, 0xFF},
};

}  // namespace

RtkKernelTables RtkHandsetTables() {
  // Members that are not set below stay null or zero. The struct is returned by value, so a test
  // can replace callbacks in its copy, while the task and process arrays it points to remain the
  // shared constants.
  RtkKernelTables t{};
  t.tasks = kTasks;
  t.task_count = kRtkTaskCount;
  t.processes = kProcessIndex;
  t.process_count = kRtkLiveProcessCount;
  t.start_task = kRtkStartTask;
  t.report_error = rtk_ReportKernelError;
  t.init_mutexes = hw_InitKernelMutexes;
  // These two belong together: RtkAckTimer works on the device that RtkOpenTimerDevice opens, so a
  // test that replaces one should look at the other.
  t.open_timers = RtkOpenTimerDevice;
  t.ack_timer = RtkAckTimer;
  t.send_hook = RtkIpcTraceSend;
  t.receive_hook = RtkIpcTraceReceive;
  return t;
}

const RtkTaskDescriptor* RtkHandsetDescriptor(uint8_t task) {
  // Task 0 and numbers from 22 up give null. Tasks 12 and 16 give a descriptor, but one with null
  // records and a count of 0.
  return task >= 1 && task < kRtkTaskCount ? Desc(task) : nullptr;
}

void RtkInit() { RtkInitWithTables(RtkHandsetTables()); }

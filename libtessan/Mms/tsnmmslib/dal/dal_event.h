// The engine's event layer: one queue of 32 slots on the engine heap. A post
// queues the event and asks the device layer to wake the process that
// dispatches it; that process hands the slot index back, and the event goes
// to its layer or to the completion routine of its request record.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"

// Values and data travel in pointer-width words (part records ride in them).
using DalValue = uintptr_t;

struct EngineRequest;
// The completion routine, the first field of every request record.
using EngineCompletion = int (*)(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
struct EngineRequest {
  EngineCompletion complete;
};

inline constexpr int kDalSlotsPerBlock = 32;
inline constexpr int kDalPosterFileSize = 128;
// The non-blocking defence of a post the full queue refuses.
inline constexpr uint32_t kDalQueueFullDefence = 0xEC010100;

struct DalEventSlot {
  int32_t nextFree;
  int32_t newer;
  int32_t older;
  uint32_t event;
  uint32_t param;
  DalValue value;
  void* data;
  uint32_t line;
  char file[kDalPosterFileSize];
};

// Waits for one completion: DAL_InitSyncroniser, then DAL_WaitForComplete.
struct DalSyncroniser {
  EngineCompletion complete;
  uint32_t reserved[2];
  uint32_t cleared;
  uint8_t done;
  uint32_t event;
  uint16_t param;
  DalValue value;
};

// The engine layers' starts, stops and event handlers: the message
// manager's MM_Initialise, MM_Close and MM_StoreMessagePartAsync, the
// transaction manager's TM_Initialize and TM_CloseDown, the MM1 layer's
// MM1_Initialize, MM1_Uninitialize and MM1_EventHandler, the presentation
// parser's PP_Initialize, PP_UnInitialize and PP_EventHandler, the toolkit
// interface's M4_InterfaceInitialise, M4_InterfaceUninitialise and
// TKInterface_EvtHandler, the editor and viewer's EV_EventHandler. The
// layers fill their entries at the program's start; an entry left out
// starts with 0, stops doing nothing and handles nothing (result 0).
struct MmsEngineLayers {
  int (*mm_start)() = [] { return 0; };
  void (*mm_stop)() = [] {};
  int (*tm_start)() = [] { return 0; };
  void (*tm_stop)() = [] {};
  int (*mm1_start)() = [] { return 0; };
  void (*mm1_stop)() = [] {};
  int (*pp_start)() = [] { return 0; };
  void (*pp_stop)() = [] {};
  int (*m4_start)() = [] { return 0; };
  void (*m4_stop)() = [] {};
  int (*ev_handler)(uint32_t, uint16_t, DalValue, void*) = [](uint32_t, uint16_t, DalValue, void*) { return 0; };
  int (*pp_handler)(uint32_t, uint16_t, DalValue, void*) = [](uint32_t, uint16_t, DalValue, void*) { return 0; };
  int (*mm1_handler)(uint32_t, uint16_t, DalValue, void*) = [](uint32_t, uint16_t, DalValue, void*) { return 0; };
  int (*tk_handler)(uint32_t, uint16_t, DalValue, void*) =
      [](uint32_t, uint16_t, DalValue, void*) { return 0; };
  int (*mm_store_part)(void* request, DalValue part) = [](void*, DalValue) { return 0; };
};
const MmsEngineLayers& mms_EngineLayers();
void mms_InstallEngineLayers(const MmsEngineLayers& layers);

// Queue state, as the engine names it.
extern int32_t queueBlockCount;
extern DalEventSlot** queueBlockBase;
extern int32_t firstFreeIdx;
extern int32_t oldestEventIdx;
extern int32_t newestEventIdx;
// Prints the start, stop and queue traces when non-zero; 0.
extern int mms_tsn_trace;

int DAL_ApplicationInitialise(void* heapBase, uint32_t heapSize);
int DAL_ApplicationUnInitialise();
int DAL_Initialise();
void DAL_UnInitialise();
int DVT_TracePostMessage(uint32_t event, uint16_t param, DalValue value, void* data, int line, const char* file);
int DAL_AddMessage(uint32_t event, uint32_t param, DalValue value, void* data, int32_t* slot);
int DAL_ProcessRTOSMessage(int32_t slot);
int DAL_ReadMessageQueue(int32_t slot, uint32_t* event);
int DAL_IsMMSEventForNetworkThread(int32_t slot);
int DAL_ClientProcessMessage(uint32_t event, uint16_t param, DalValue value, void* data);
void DAL_InitSyncroniser(DalSyncroniser* sync);
int DAL_WaitForComplete(DalSyncroniser* sync);

// Posts an event with the poster's line and file.
#define MMS_POST_EVENT(event, param, value, data) \
  DVT_TracePostMessage((event), (param), (value), (data), __LINE__, __FILE__)

// The MMS module's context record, shared with the MMS controller (one
// address space): the records handed to the engine by address, the editor
// mode, the event handle of asynchronous engine requests, the header-field
// slots and the lists and headers the controller fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"

// Editor modes (v_EditorMode).
enum MmsEditorMode : uint32_t {
  kMmsModeIdle = 0,
  kMmsModeNew = 1,
  kMmsModePreview = 2,
  kMmsModeReply = 3,
  kMmsModeForward = 4,
  kMmsModeSendAgain = 5,
  kMmsModeReadReply = 6,
  kMmsModeToCutNumber = 7,
  kMmsModeToCutEmail = 8,
  kMmsModeSending = 9,
  kMmsModeSendFailed = 10,
  kMmsModeSendCancelled = 11,
  kMmsModeSent = 12,
  kMmsModeRetrieving = 13,
  kMmsModeRetrieved = 14,
};

// Event types of the handle (v_MMIEventType).
enum MmsEventType : uint32_t {
  MMI_EV_CREATE_MSG = 1,
  MMI_EV_OPEN_MSG = 2,
  MMI_EV_PLAY_MSG = 3,
  MMI_MM_CREATE_MSG = 4,
  MMI_MM_CREATE_FROM_MSG = 5,
  MMI_MM_STORE_MSG_HDR = 6,
  MMI_MM_COMMIT_UPDATE_MSG = 7,
  MMI_MM_DELETE_MSG = 8,
  MMI_TM_SEND_MSG = 9,
  MMI_TM_GET_MSG = 10,
  MMI_TM_FORWARD_MSG = 11,
  MMI_TM_PROCESS_ACK = 12,
};

// The parameter record of the insert-new-slide event.
struct MmsSlideParam {
  MmsRelease release;
  uint32_t duration;  // ms
  uint32_t position;  // 0 after the current slide, 1 before it
};

// The event handle of asynchronous engine requests.
struct MmsEventHandle {
  void* callback;       // written by the controller
  uintptr_t engine[3];  // engine-private, cleared by the builders
  uint32_t v_MMIEventType;
  uint32_t v_MessageId;
  uint32_t param[4];  // message to open or play, open's argument, -, kind of document
};

// The header-field slots. A get writes a byte result into the most
// significant byte of v_Argument and a 16-bit one into its high half; a set
// takes them from the low byte and half.
struct MmsHeaderField {
  uint32_t v_FieldType;
  uint32_t v_Folder;
  uint32_t v_MessageClass;
  uint8_t spare0[8];
  MSafeString from;
  MSafeString to;
  MSafeString subject;
  uint8_t spare1[8];
  uint32_t v_Argument;
};

struct MmsContext {
  MmsSlideParam s_SlideParam;
  CurrentSlideInfo s_SlideInfo;
  uint32_t v_ObjectStatus;
  EvStringRecord s_TextParam;
  uint32_t v_EditorMode;
  uint32_t v_EditorModeAtStart;
  MmsEventHandle s_MMIEventHandle;
  MmsHeaderField s_HeaderField;
  MessageHeader s_MessageFields;
  MessageHeader* p_MessageHeader;
  MessageHeader* p_MM_SelectedMessageHeader;
  ExtractableMessageList s_ExtractableList;
  uint32_t v_ListSelector;
  ExtractableObjectInfo s_ExtractableItem;
  void* p_ExtractableData;
  MessageHeaderList* p_MsgBoxHeaderList;   // list management 1
  MessageHeaderList* p_MessageHeaderList;  // list management 0
  uint32_t v_MmsMessageStatus;
};

extern MmsContext gs_MmsContext;

// The largest message the module composes or accepts.
inline constexpr uint32_t kMmsMaxMessageSize = 102400;

// Kernel semaphores of the module, and the engine lock's mutex.
inline constexpr uint8_t MMS_SEM_DEVICE = 21;
inline constexpr uint8_t MMS_SEM_LISTS = 22;
inline constexpr uint8_t MMS_SEM_WAP = 23;
inline constexpr uint8_t MMS_SEM_MMI = 24;
inline constexpr uint8_t MMS_SEM_SYNC = 26;

// The module's trace id.
inline constexpr uint8_t kMmsTraceId = 42;

// The MMS toolkit interface: the MM1 layer's POST, GET and cancel requests
// to the transport adapter, one record per running request keyed by the
// transport's handle value, and the transport's reports back as engine
// events for the MM1 layer.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

struct ObjectArena;

// The most bytes of one received message when the device sets none.
inline constexpr uint32_t kMmsMaxReceivedMessage = 102400;
// The module number of the toolkit interface's error values (bits 22 up).
inline constexpr uint32_t kTkModule = 7;
inline constexpr uint32_t EWAPRequestFail = 902;

struct TkStatusRecord {
  uint32_t handle;
  uint32_t status;
};
struct TkPostDataRecord {
  uint32_t handle;
  uint8_t* buffer;
  uint32_t size;
  uint32_t offset;
};
struct TkDataRecord {
  uint32_t handle;
  uint8_t* bytes;
  uint32_t length;
  uint32_t failed;
};
struct TkPushRecord {
  uint8_t* bytes;
  uint32_t length;
};

struct TKSession {
  uint32_t key;
  EngineRequest* owner;
  TkStatusRecord* start;
  TkPostDataRecord* postData;
  TkStatusRecord* end;
  uint32_t pduSize;
  uint32_t received;
  uint32_t maximum;
};

// Requests of the MM1 layer; the transport writes the handle value in the
// handle cell.
struct TkPostStartRequest {
  uint32_t* handle;
  const char* serverUrl;
  const char* contentTypeName;
  uint32_t pduSize;
  EngineRequest* owner;
};
struct TkGetRequest {
  uint32_t* handle;
  const char* url;
  EngineRequest* owner;
};
struct TkCancelRequest {
  uint32_t handle;
  EngineRequest* done;
};

extern ObjectArena* ptkSessionObjects;
extern EngineRequest defaultHandle;

int M4_InterfaceInitialise();
void M4_InterfaceUninitialise();
int TKInterface_EvtHandler(uint32_t event, uint16_t param, DalValue value, void* data);
// Fills the toolkit interface's entries of the engine's layer table.
void m4_BindEngineLayer(MmsEngineLayers* layers);

int M4_MmsHandlePushMsg(const uint8_t* bytes, uint32_t length);
int M4_MmsHandleMsgStart(uint32_t handle, uint32_t status);
int M4_MmsHandleMsgData(uint32_t handle, const uint8_t* bytes, uint32_t length);
int M4_MmsHandleMsgEnd(uint32_t handle, uint32_t status);
uint32_t M4_MmsRequestPostData(uint32_t handle, uint8_t* buffer, uint32_t size, uint32_t offset);

TKSession* TKSessionConstructor(uint32_t* key);
void TKSessionDestructor(TKSession* session);

// The object manager: media files of the MMS directories known to the
// engine by small ids from 3, registered when inserted into a message and
// read again each time the engine asks.
#pragma once

#include <cstdint>

#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/mmscommon/srce/omwrapper.h"

inline constexpr uint32_t ENotActive = 23;
inline constexpr uint32_t EInvalidState = 41;
inline constexpr uint32_t EObjectNotFound = 724;
inline constexpr int32_t kOmFirstId = 3;

struct OmObjectInfo {
  uint32_t directoryId;
  uint16_t name[kNfsNameUnits];
  int32_t id;
  OmObjectInfo* next;
  OmObjectInfo* prev;
};

struct OmState {
  int32_t nextId;
  OmObjectInfo* first;
  OmObjectInfo* last;
};

uint32_t OM_Initialise();
uint32_t OM_Closedown();
// Registers the file (or finds it) and posts ETSN_InsertObject with its id
// to the editor; 23 before OM_Initialise, 16 for a name that no record
// holds (none, or 44 units and more).
uint32_t EV_InsertObjectByName(uint32_t directoryId, const uint16_t* name);
uint32_t OM_GetAttrib(int32_t id, OmObjectAttrib** out);
uint32_t OM_RetrieveObject(OmObjectItem** out, int32_t id);
uint32_t OM_StoreObjectAsync(EngineRequest* request, void* object, void* attributes, void* reserved);
uint32_t OM_ListObjectsByParam(void* out, uint32_t mask);
uint32_t OM_DeleteObjectAsync(EngineRequest* request, int32_t id);
uint32_t OM_RetrieveEMSPredefinedObject(void* out, uint32_t which);
OmObjectInfo* OM_GetFileInfo(int32_t id);

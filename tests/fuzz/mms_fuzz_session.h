// The MMS fuzz targets' engine: a heap of its own with the event queue, the
// device calls they name, and a parse session of an image, a text and a
// sound part, with the input's SMIL part beside them when given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_mime.h"
#include "libtessan/Mms/tsnmmslib/PP/smil_parser.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace mms_fuzz {

inline std::vector<uint8_t> gHeap(kMmsClientHeapSize + 16);
inline std::string gParts[] = {"JPEGDATA", "Hello", "#!AMR\n"};

// The heap (16-byte aligned), the event queue and `ops` with file names of
// 16 characters at most.
inline void Start(MmsDeviceOps ops) {
  auto base = reinterpret_cast<uintptr_t>(gHeap.data());
  if (MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize) != 1) abort();
  if (DAL_Initialise() != 0) abort();
  ops.DeviceGetMaxFilenameLength = [] { return 16; };
  mms_InstallDeviceOps(ops);
  vm_BindColourNames();
}

inline void Pump() {
  while (DAL_ProcessRTOSMessage(-1) == 1) {
  }
}

inline void Append(uint16_t session, uint32_t type, const char* location, const uint8_t* bytes, size_t size) {
  ObjInfoTable* o = nullptr;
  ObjDataPtr* piece = nullptr;
  if (CreateObjInfoTable(&o) != 0 || CreateObjDataPtr(&piece) != 0) abort();
  o->contentType.objectType = type;
  o->contentType.charset = kCharsetUtf8;
  o->contentLocation = GetUcs2String(location);
  o->objectId = Mime_NextObjectId();
  piece->start = const_cast<uint8_t*>(bytes);
  piece->end = piece->start + size;
  o->data->next = piece;
  o->size = static_cast<uint32_t>(size);
  Mime_AppendObject(session, o);
}

// The picture a.jpg, the text t.txt and the clip s.amr; then the SMIL part
// of `smilSize` bytes when `smil` is given.
inline uint16_t MakeSession(const uint8_t* smil = nullptr, size_t smilSize = 0) {
  uint16_t session = 0;
  if (Mime_TakeSessionRow(&session) != 0) abort();
  const struct {
    uint32_t type;
    const char* location;
  } parts[] = {{8, "a.jpg"}, {17, "t.txt"}, {10, "s.amr"}};
  for (size_t k = 0; k < 3; ++k) {
    Append(session, parts[k].type, parts[k].location, reinterpret_cast<const uint8_t*>(gParts[k].data()),
           gParts[k].size());
  }
  if (smil != nullptr) Append(session, pp_type::kSmil, "start.smil", smil, smilSize);
  return session;
}

// A SMIL part for the reader: each unit one character.
template <typename Unit>
PPObjectData* SmilData(const Unit* units, uint32_t n) {
  PPObjectData* d = nullptr;
  if (CreateObjData(&d, n + 1, 0) != 0) abort();
  for (uint32_t k = 0; k < n; ++k) static_cast<uint16_t*>(d->buffer)[k] = units[k];
  d->length = n;
  d->objectType = pp_type::kSmil;
  return d;
}

}  // namespace mms_fuzz

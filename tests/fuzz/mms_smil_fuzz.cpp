// libFuzzer target: a SMIL part (its bytes taken as characters) read
// against a session of an image, a text and a sound part. A document the
// reader admits is written back; the writer's text must be admitted too,
// and nothing may stay on the engine heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/smil_parser.h"
#include "libtessan/Mms/tsnmmslib/PP/smil_writer.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/fuzz/seed_dir.h"

namespace {

std::vector<uint8_t> gHeap(kMmsClientHeapSize + 16);
std::string gParts[] = {"JPEGDATA", "Hello", "#!AMR\n"};

void Start() {
  auto base = reinterpret_cast<uintptr_t>(gHeap.data());
  if (MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize) != 1) abort();
  MmsDeviceOps ops;
  ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 127, 109}; };
  ops.DeviceGetMaxFilenameLength = [] { return 16; };
  mms_InstallDeviceOps(ops);
  vm_BindColourNames();
}

uint16_t* Ucs2(const char* s) { return GetUcs2String(s); }

uint16_t MakeSession() {
  uint16_t session = 0;
  if (Mime_TakeSessionRow(&session) != 0) abort();
  const struct {
    uint32_t type;
    const char* location;
  } parts[] = {{8, "a.jpg"}, {17, "t.txt"}, {10, "s.amr"}};
  for (size_t k = 0; k < 3; ++k) {
    ObjInfoTable* o = nullptr;
    ObjDataPtr* piece = nullptr;
    if (CreateObjInfoTable(&o) != 0 || CreateObjDataPtr(&piece) != 0) abort();
    o->contentType.objectType = parts[k].type;
    o->contentType.charset = kCharsetUtf8;
    o->contentLocation = Ucs2(parts[k].location);
    o->objectId = Mime_NextObjectId();
    piece->start = reinterpret_cast<uint8_t*>(gParts[k].data());
    piece->end = piece->start + gParts[k].size();
    o->data->next = piece;
    o->size = static_cast<uint32_t>(gParts[k].size());
    Mime_AppendObject(session, o);
  }
  return session;
}

PPObjectData* Data(const uint16_t* units, uint32_t n) {
  PPObjectData* d = nullptr;
  if (CreateObjData(&d, n + 1, 0) != 0) abort();
  for (uint32_t k = 0; k < n; ++k) static_cast<uint16_t*>(d->buffer)[k] = units[k];
  d->length = n;
  d->objectType = 15;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {"<smil><head><layout><root-layout width=\"128\" height=\"92\"/><region id=\"Image\" "
                  "top=\"0\" height=\"50%\"/></layout></head><body><par dur=\"5s\"><img src=\"a.jpg\" "
                  "region=\"Image\"/><text src=\"t.txt\"><param name=\"textsize\" value=\"large\"/></text>"
                  "</par></body></smil>",
                  "<smil><head/><body><seq repeatcount=\"2\"><img src=\"cid:x\"/><audio src=\"s.amr\" "
                  "begin=\"1s\"/></seq><!-- c --></body></smil>"});
  Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mime_Initialize();
  const uint32_t before = MMS_MemMgr_UsedList().blocks;
  const uint16_t session = MakeSession();
  std::vector<uint16_t> units(data, data + size);
  MsgTree* tree = nullptr;
  const uint32_t r = Parser_ParseDoc(Data(units.data(), static_cast<uint32_t>(units.size())), session, &tree);
  if (r != 0 && r != EInvalidSmilDoc) abort();
  if (r == 0) {
    if (tree == nullptr || tree->doc == nullptr || tree->doc->slideCount < 1) abort();
    uint16_t pack = 0;
    if (Mime_TakeSessionRow(&pack) != 0) abort();
    PPObjectData* smil = nullptr;
    if (Smil_Pack(tree, pack, &smil) != 0) abort();
    MsgTree* back = nullptr;
    if (Parser_ParseDoc(Data(static_cast<uint16_t*>(smil->buffer), smil->length), pack, &back) != 0) abort();
    smil->release(smil);
    back->release(back);
    tree->release(tree);
  }
  Mime_UnInitialize();
  if (MMS_MemMgr_UsedList().blocks != before) abort();
  return 0;
}

// libFuzzer target: a SMIL part (its bytes taken as characters) read
// against a session of an image, a text and a sound part. A document the
// reader admits is written back; the writer's text must be admitted too,
// and nothing may stay on the engine heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "libtessan/Mms/tsnmmslib/PP/smil_writer.h"
#include "tests/fuzz/mms_fuzz_session.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {"<smil><head><layout><root-layout width=\"128\" height=\"92\"/><region id=\"Image\" "
                  "top=\"0\" height=\"50%\"/></layout></head><body><par dur=\"5s\"><img src=\"a.jpg\" "
                  "region=\"Image\"/><text src=\"t.txt\"><param name=\"textsize\" value=\"large\"/></text>"
                  "</par></body></smil>",
                  "<smil><head/><body><seq repeatcount=\"2\"><img src=\"cid:x\"/><audio src=\"s.amr\" "
                  "begin=\"1s\"/></seq><!-- c --></body></smil>"});
  MmsDeviceOps ops;
  ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 127, 109}; };
  mms_fuzz::Start(ops);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mime_Initialize();
  const uint32_t before = MMS_MemMgr_UsedList().blocks;
  const uint16_t session = mms_fuzz::MakeSession();
  MsgTree* tree = nullptr;
  const uint32_t r = Parser_ParseDoc(mms_fuzz::SmilData(data, static_cast<uint32_t>(size)), session, &tree);
  if (r != 0 && r != EInvalidSmilDoc) abort();
  if (r == 0) {
    if (tree == nullptr || tree->doc == nullptr || tree->doc->slideCount < 1) abort();
    uint16_t pack = 0;
    if (Mime_TakeSessionRow(&pack) != 0) abort();
    PPObjectData* smil = nullptr;
    if (Smil_Pack(tree, pack, &smil) != 0) abort();
    MsgTree* back = nullptr;
    if (Parser_ParseDoc(mms_fuzz::SmilData(static_cast<uint16_t*>(smil->buffer), smil->length), pack, &back) != 0) abort();
    smil->release(smil);
    back->release(back);
    tree->release(tree);
  }
  Mime_UnInitialize();
  if (MMS_MemMgr_UsedList().blocks != before) abort();
  return 0;
}

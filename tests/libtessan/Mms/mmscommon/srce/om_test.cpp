// The object manager: ids from 3 by directory and name, the extension
// table, attributes and data read from the file each time.
#include "libtessan/Mms/mmscommon/srce/om.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

// A null on either side gives 2, which is neither the 0 of a match nor the 1 of a difference, so
// two null names don't count as equal.
int CaseBlind(const char* a, const char* b) {
  return a == nullptr || b == nullptr ? 2 : strcasecmp(a, b) == 0 ? 0 : 1;
}

std::vector<std::pair<uint32_t, DalValue>> g_editor;

std::u16string U(const char* s) { return std::u16string(s, s + std::strlen(s)); }
// The pointer aims into the string's own buffer. In a call such as P(U("a.png")) the temporary
// lives until the whole call expression ends, which is just long enough for the callee to read it.
const uint16_t* P(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

class ObjectManager : public ::testing::Test {
 protected:
  // The device operations and the event handler go in before the engine starts, and the object
  // manager starts last. TearDown takes the last two down in the opposite order.
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    MmsDeviceOps ops;
    ops.mms3_201StriCmp = CaseBlind;
    mms_InstallDeviceOps(ops);
    MmsEngineLayers layers;
    layers.ev_handler = [](uint32_t event, uint16_t, DalValue value, void*) {
      g_editor.emplace_back(event, value);
      return 0;
    };
    mms_InstallEngineLayers(layers);
    g_editor.clear();
    // The heap size is in bytes while heap_ holds 32-bit words, hence the division by 4 in its
    // declaration. The words also give the memory the alignment of a uint32_t.
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(OM_Initialise(), ENoError);
  }
  void TearDown() override {
    OM_Closedown();
    DAL_ApplicationUnInitialise();
  }
  // Runs queued messages until the call returns something other than 1. The answer to an insertion
  // comes through this queue, so without pumping g_editor would stay empty.
  void Pump() {
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(plat::fs::Map(path), std::ios::binary) << bytes;
  }
  // Returns the id carried by the single event that an insertion raises, or -1 if the first event
  // is missing or of another kind. Clearing g_editor first keeps an earlier answer from being
  // taken for this one.
  int32_t Insert(uint32_t dir, const char* name) {
    g_editor.clear();
    EXPECT_EQ(EV_InsertObjectByName(dir, P(U(name))), ENoError);
    Pump();
    EXPECT_EQ(g_editor.size(), 1u);
    if (g_editor.empty() || g_editor[0].first != ETSN_InsertObject) return -1;
    return static_cast<int32_t>(g_editor[0].second);
  }

  handset_testing::TempRoot root_{"mms-om-test", true};
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
};

TEST(ObjectTypes, ByExtension) {
  MmsDeviceOps ops;
  ops.mms3_201StriCmp = CaseBlind;
  mms_InstallDeviceOps(ops);
  const struct {
    const char* name;
    uint32_t type;
  } cases[] = {{"photo.JPEG", 8}, {"a.tar.gif", 9}, {"noext", 0}, {"x.", 0}, {"tune.Mid", 11}, {"t.midi", 11},
               {"p.smil", 15},    {"clip.amr", 10}, {"card.vcard", 13}, {"s.mmf", 33},  {"b.bmp", 32},  {"", 0}};
  // The text after the last dot decides, whatever its case: "a.tar.gif" is 9. A name without a
  // dot, with nothing after the dot, or empty gives 0.
  for (const auto& c : cases) EXPECT_EQ(GetObjectFileType(c.name), c.type) << c.name;
  const struct {
    uint32_t type;
    const char* ext;
  } exts[] = {{8, "jpg"}, {11, "mid"}, {15, "sml"}, {33, "mmf"}, {31, "keep"}, {99, "keep"}};
  // The buffer starts as "keep", so types 31 and 99 prove that a type without an extension leaves
  // the caller's buffer untouched.
  for (const auto& e : exts) {
    char out[8] = "keep";
    GetFileExtName(e.type, out);
    EXPECT_STREQ(out, e.ext) << e.type;
  }
}

TEST_F(ObjectManager, IdsByDirectoryAndName) {
  EXPECT_EQ(OM_Initialise(), EInvalidState);
  EXPECT_EQ(Insert(7, "a.png"), 3);
  EXPECT_EQ(Insert(7, "b.png"), 4);
  EXPECT_EQ(Insert(7, "a.png"), 3) << "the same file again";
  EXPECT_EQ(Insert(8, "a.png"), 5) << "the same name in another directory";
  ASSERT_NE(OM_GetFileInfo(4), nullptr);
  EXPECT_EQ(OM_GetFileInfo(4)->directoryId, 7u);
  EXPECT_EQ(OM_GetFileInfo(9), nullptr);
  // This name has kNfsNameUnits characters before its terminator, and that length is already
  // refused.
  const std::u16string tooLong(kNfsNameUnits, u'n');
  EXPECT_EQ(EV_InsertObjectByName(7, P(tooLong)), EBadArgument);
  EXPECT_EQ(OM_Closedown(), ENoError);
  EXPECT_EQ(OM_Closedown(), ENotActive);
  EXPECT_EQ(EV_InsertObjectByName(7, P(U("a.png"))), ENotActive);
  ASSERT_EQ(OM_Initialise(), ENoError);
  EXPECT_EQ(Insert(7, "b.png"), 3) << "a new start counts from 3 again";
}

// The type comes from the extension and the size from the file: "GIF89a-bytes" has 12 bytes. The
// name length of 7 leaves out the terminator. Both records are handed back through their own
// release pointer.
TEST_F(ObjectManager, AttributesAndDataFromTheFile) {
  Put("/data/mms/mmsimage/pic.GIF", "GIF89a-bytes");
  const int32_t id = Insert(7, "pic.GIF");
  OmObjectAttrib* a = nullptr;
  ASSERT_EQ(OM_GetAttrib(id, &a), ENoError);
  EXPECT_EQ(a->id, id);
  EXPECT_EQ(a->type, 9u);
  EXPECT_EQ(a->size, 12u);
  EXPECT_EQ(a->nameLength, 7);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(a->name)), u"pic.GIF");
  a->release(a);
  OmObjectItem* item = nullptr;
  ASSERT_EQ(OM_RetrieveObject(&item, id), ENoError);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(item->data), item->size), "GIF89a-bytes");
  item->release(item);
  EXPECT_EQ(OM_GetAttrib(77, &a), EIdNotFound);
  EXPECT_EQ(OM_RetrieveObject(&item, 77), EIdNotFound);
  // The id is still known after the file has gone, so the answer is EInvalidArgument and not the
  // EIdNotFound of id 77. The output pointers become null, which matters because they still held
  // records already released.
  std::filesystem::remove(plat::fs::Map("/data/mms/mmsimage/pic.GIF"));
  EXPECT_EQ(OM_GetAttrib(id, &a), EInvalidArgument) << "a file removed since its insertion";
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(OM_RetrieveObject(&item, id), EInvalidArgument);
  EXPECT_EQ(item, nullptr);
}

TEST_F(ObjectManager, InactiveOperations) {
  EXPECT_EQ(OM_StoreObjectAsync(nullptr, nullptr, nullptr, nullptr), ENoError);
  EXPECT_EQ(OM_ListObjectsByParam(nullptr, 0), EObjectNotFound);
  EXPECT_EQ(OM_DeleteObjectAsync(nullptr, 3), EObjectNotFound);
  EXPECT_EQ(OM_RetrieveEMSPredefinedObject(nullptr, 0), EObjectNotFound);
}

}  // namespace

// The media gallery against the test device: moves round the ring with and
// without the extra slot, animations on the device timer, melodies, saving,
// overwriting and deleting through the confirmations, picking an item for
// the composer, and the openers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/gallery_node.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];
constexpr uint32_t kImageBytes = kFsDataStart + 4096;
alignas(4) uint8_t gImage[kImageBytes];

// What the device was asked to draw and play.
struct Picture {
  int16_t x, y;
  uint16_t width, height;
  uint8_t first;  // the first byte of the bitmap
};
std::vector<Picture> gPictures;
struct Melody {
  uint32_t format;
  const uint8_t* data;
  uint32_t length;
};
std::vector<Melody> gMelodies;
int gCancels = 0;
void (*gDeviceBits)(const DevicePoint*, const DeviceBitmap*) = nullptr;

// A viewer or composer standing in for the editor: it offers its focus
// objects and records what it is handed.
NativeObject gFocus{};
std::vector<NativeObjectEntry> gInserted;
std::vector<EmsMedia> gInsertedMedia;
Node* FakeDelete(Node* node) {
  MemMgr_Deallocate(node);
  return nullptr;
}
EngineResult FakeLoad(Node* node, uint32_t row) {
  const EngineResult r = Node_Load(node, row);
  node->initialise = nullptr;
  return r;
}
EngineResult FakeProcedure(Node*, uint32_t type, uint32_t, uintptr_t data) {
  if (type == kEditorCountFocus) *reinterpret_cast<uint8_t*>(data) = gFocus.count;
  if (type == kEditorExtractFocus) *reinterpret_cast<NativeObject*>(data) = gFocus;
  if (type == kEditorInsertNative) {
    const auto* object = reinterpret_cast<const NativeObject*>(data);
    for (uint8_t i = 0; i < object->count; ++i) {
      gInserted.push_back(object->entry[i]);
      gInsertedMedia.push_back(*object->entry[i].media);
    }
  }
  return kEngineOk;
}
EngineResult FakeNew(Node** out) {
  auto* node = static_cast<Node*>(MemMgr_Allocate(sizeof(Node)));
  if (node == nullptr) return kEngineOutOfMemory;
  Node_Preset(node);
  node->kind = kNodeKindEditor;
  node->state = kNodeKindEditor + 1;
  node->del = FakeDelete;
  node->load = FakeLoad;
  node->procedure = FakeProcedure;
  *out = node;
  return kEngineOk;
}

class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    device_.texts[211] = u"Melody ";
    device_.texts[199] = u"Chime";
    TsnDeviceOps ops = tsn_DeviceOps();
    gDeviceBits = ops.DeviceDrawRawBits;
    ops.DeviceDrawRawBits = [](const DevicePoint* at, const DeviceBitmap* b) {
      if (b->width != 8 || b->height != 8) gPictures.push_back({at->x, at->y, b->width, b->height, b->data[0]});
      gDeviceBits(at, b);
    };
    ops.DevicePlayMelody = [](uint32_t format, const uint8_t* data, uint32_t length) {
      gMelodies.push_back({format, data, length});
      return 1;
    };
    ops.DeviceCancelMelody = [] { ++gCancels; };
    tsn_InstallDeviceOps(ops);
    gPictures.clear();
    gMelodies.clear();
    gCancels = 0;
    gFocus = NativeObject{};
    gInserted.clear();
    gInsertedMedia.clear();
    DL_ResetFontCache();
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
    saved_ = Node_News[kNodeKindEditor];
    Node_News[kNodeKindEditor] = FakeNew;
    ASSERT_EQ(FS_Initialise(gImage, kImageBytes, 0), kEngineStoreStarted);
    device_.Deliver();
    FS_ReadFlash();
    FS_Blank();
  }
  void TearDown() override {
    Navigator_Pop(100);
    Node_News[kNodeKindEditor] = saved_;
    FS_Reset();
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    device_.Uninstall();
    DL_ResetFontCache();
  }

  static Gallery* Front() {
    Node* n = Navigator_Foreground();
    return n != nullptr && n->kind == kNodeKindGallery ? reinterpret_cast<Gallery*>(n) : nullptr;
  }
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  static EngineResult Key(uint32_t type) { return ClientProcessMessage(type, 0, 0); }
  // Stores a picture or animation of `frames` 16 x 8 one-bit frames, frame f
  // filled with first + f.
  static void StorePicture(uint8_t kind, uint8_t frames, uint8_t loops, uint8_t first) {
    std::vector<uint8_t> data(size_t{frames} * 16);
    for (uint8_t f = 0; f < frames; ++f) std::fill_n(data.begin() + f * 16, 16, static_cast<uint8_t>(first + f));
    FsMedia m{};
    m.frames = frames;
    m.bitsPerPixel = 1;
    m.width = 16;
    m.height = 8;
    m.loopCount = loops;
    m.frameTime = 100;
    m.data = data.data();
    ASSERT_EQ(FS_StoreNewMedia(kind, 0, &m), kEngineOk);
  }
  static void StoreMelody(const std::string& text) {
    FsMedia m{};
    m.dataLength = static_cast<uint16_t>(text.size());
    m.data = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
    ASSERT_EQ(FS_StoreNewMedia(kFsKindMelody, 0, &m), kEngineOk);
  }
  // A request on the engine heap, as an opener makes it.
  static GalleryRequest* Request(uint8_t kind, bool extra, EmsMedia* media = nullptr) {
    auto* r = static_cast<GalleryRequest*>(MemMgr_Allocate(sizeof(GalleryRequest)));
    *r = GalleryRequest{};
    r->mediaKind = kind;
    r->media = media;
    r->extraText = extra ? u16(u"New") : nullptr;
    return r;
  }
  static const uint16_t* u16(const char16_t* s) { return reinterpret_cast<const uint16_t*>(s); }
  static EngineResult Open(uint32_t row, GalleryRequest* request) {
    const EngineResult r = Navigator_Push(row, reinterpret_cast<uintptr_t>(request), 0);
    if (r != kEngineOk) MemMgr_Deallocate(request);
    return r;
  }
  static void PushFake(uint32_t row) { ASSERT_EQ(Navigator_Push(row, 0, 0), kEngineOk); }
  bool Drew(const std::u16string& text) const {
    for (const auto& t : device_.drawnTexts) {
      if (t == text) return true;
    }
    return false;
  }

  handset_testing::TempDir dir_{"tsn-gallery"};
  tsn_test::TestDevice device_{dir_.path()};
  NodeConstructor saved_ = nullptr;
};

// Position after each key: the extra slot (-1) or the item index.
int Where() {
  Gallery* g = reinterpret_cast<Gallery*>(Navigator_Foreground());
  return g->extraSlot ? -1 : g->index;
}

TEST_F(GalleryTest, MovesRoundTheRingWithAndWithoutTheExtraSlot) {
  struct Case {
    const char* what;
    uint32_t row;
    uint16_t stored;
    bool extra;
    int start;
    std::vector<std::pair<uint32_t, int>> moves;  // key, position after it
  };
  const uint32_t N = kClientKeyDown, P = kClientKeyUp;
  const std::vector<Case> cases = {
      {"browse, three items", 26, 3, false, 0,
       {{N, 1}, {N, 2}, {N, 0}, {P, 2}, {kClientKeyUpAlternative, 1}, {kClientKeyRight, 2}, {kClientKeyLeft, 1}}},
      {"save, two items and the new-item slot", 30, 2, true, -1,
       {{N, 0}, {N, 1}, {N, -1}, {P, 1}, {P, 0}, {P, -1}, {kClientKeyDownAlternative, 0}}},
      {"save, nothing stored: only the new-item slot", 30, 0, true, -1, {{N, -1}, {P, -1}}},
      {"browse, one item", 26, 1, false, 0, {{N, 0}, {P, 0}}},
      {"built-in pictures", 36, 14, false, 0, {{P, 13}, {N, 0}, {N, 1}}},
  };
  for (const Case& c : cases) {
    for (uint16_t i = 0; i < c.stored && c.row < 36; ++i) StorePicture(kFsKindPicture, 1, 0, static_cast<uint8_t>(i * 16));
    ASSERT_EQ(Open(c.row, Request(kFsKindPicture, c.extra)), kEngineOk) << c.what;
    ASSERT_NE(Front(), nullptr);
    EXPECT_EQ(Front()->count, c.stored) << c.what;
    EXPECT_EQ(Where(), c.start) << c.what;
    for (const auto& [key, after] : c.moves) {
      gPictures.clear();
      ASSERT_EQ(Key(key), kEngineOk);
      EXPECT_EQ(Where(), after) << c.what << " key " << key;
      if (after >= 0) {
        ASSERT_EQ(gPictures.size(), 1u) << c.what;
        // Drawn centred in the area under the title bar.
        const DeviceRect area = DL_GetAvailableRect();
        EXPECT_EQ(gPictures[0].x, area.topX + (area.bottomX - area.topX + 1 - 16) / 2) << c.what;
        EXPECT_EQ(gPictures[0].y, area.topY + (area.bottomY - area.topY + 1 - gPictures[0].height) / 2) << c.what;
        if (c.row < 36) {
          EXPECT_EQ(gPictures[0].first, after * 16) << c.what;
        }
      } else {
        EXPECT_TRUE(gPictures.empty()) << c.what;
      }
    }
    Navigator_Pop(1);
    FS_Blank();
    EXPECT_EQ(MemMgr_BlockCount(), 0) << c.what;
  }
}

TEST_F(GalleryTest, AnimationsRunTheirLoopsOnTheDeviceTimer) {
  StorePicture(kFsKindAnimation, 3, 2, 0x10);
  StorePicture(kFsKindAnimation, 3, 0, 0x20);
  ASSERT_EQ(Open(27, Request(kFsKindAnimation, false)), kEngineOk);
  // Two loops of three frames: six frames, then the timer stops.
  for (int i = 0; i < 10; ++i) {
    device_.Advance(100);
    device_.Deliver();
  }
  std::vector<uint8_t> shown;
  for (const Picture& p : gPictures) shown.push_back(p.first);
  EXPECT_EQ(shown, (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x10, 0x11, 0x12}));
  EXPECT_EQ(Front()->timer, 0);
  EXPECT_EQ(device_.ActiveTimers(), 0);
  // A loop count of 0 runs until the gallery moves on.
  gPictures.clear();
  ASSERT_EQ(Key(kClientKeyDown), kEngineOk);
  for (int i = 0; i < 20; ++i) {
    device_.Advance(100);
    device_.Deliver();
  }
  ASSERT_EQ(gPictures.size(), 21u);
  EXPECT_EQ(gPictures[20].first, 0x20 + 20 % 3);
  EXPECT_NE(Front()->timer, 0);
  // A timer that is not the gallery's changes nothing.
  EXPECT_EQ(ClientProcessMessage(kClientTimerExpired, 0, 0xEE), kEngineOk);
  EXPECT_EQ(gPictures.size(), 21u);
  Navigator_Pop(1);
  EXPECT_EQ(device_.ActiveTimers(), 0) << "the gallery stops its timer when it goes";
}

TEST_F(GalleryTest, MelodiesShowTheirNameAndPlay) {
  const std::string first = "BEGIN:IMELODY\r\nMELODY:c1\r\nEND:IMELODY\r\n";
  StoreMelody(first);
  StoreMelody("BEGIN:IMELODY\r\nMELODY:d2\r\nEND:IMELODY\r\n");
  ASSERT_EQ(Open(28, Request(kFsKindMelody, false)), kEngineOk);
  ASSERT_EQ(gMelodies.size(), 1u);
  EXPECT_EQ(gMelodies[0].format, 2u);
  EXPECT_EQ(gMelodies[0].length, first.size());
  EXPECT_TRUE(Drew(u"Melody 1"));
  ASSERT_EQ(Key(kClientKeyDown), kEngineOk);
  ASSERT_EQ(gMelodies.size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gMelodies[1].data), gMelodies[1].length).find("d2") != std::string::npos, true);
  EXPECT_TRUE(Drew(u"Melody 2"));
  EXPECT_GE(gCancels, 1) << "the first melody stops before the next";
  Navigator_Pop(1);
  // Built-in sounds: the name by number, the tone sequence played.
  gMelodies.clear();
  ASSERT_EQ(Open(38, Request(kFsKindMelody, false)), kEngineOk);
  ASSERT_EQ(Key(kClientKeyDown), kEngineOk);
  ASSERT_EQ(Key(kClientKeyDown), kEngineOk);
  ASSERT_EQ(gMelodies.size(), 3u);
  EXPECT_EQ(gMelodies[2].format, 1u);
  EXPECT_EQ(gMelodies[2].data, Sounds.tone[2]);
  EXPECT_TRUE(Drew(u"Chime"));
}

TEST_F(GalleryTest, SavingIntoAnEmptyStoreStoresTheObjectAndReturnsToTheViewer) {
  PushFake(kRowViewer);
  std::vector<uint8_t> pixels(16, 0x5A);
  EmsMedia object{};
  object.frames = 1;
  object.bitsPerPixel = 1;
  object.width = 16;
  object.height = 8;
  object.data = pixels.data();
  ASSERT_EQ(Open(kRowGallerySavePicture, Request(kFsKindPicture, true, &object)), kEngineOk);
  EXPECT_EQ(Where(), -1) << "nothing stored: the gallery opens on the new-item slot";
  ASSERT_EQ(Press(2), kEngineOk);  // save
  EXPECT_EQ(FS_HowManyFiles(kFsKindPicture, kFsListAll), 1);
  ASSERT_NE(Navigator_Foreground(), nullptr);
  EXPECT_EQ(Navigator_Foreground()->kind, kNodeKindDialog) << "the save acknowledgement";
  ASSERT_EQ(Press(2), kEngineOk);  // the note closes
  ASSERT_NE(Navigator_Foreground(), nullptr);
  EXPECT_EQ(Navigator_Foreground()->row, kRowViewer);
  // The stored picture is the object's.
  uint16_t count = 0;
  FileInfo* list = nullptr;
  ASSERT_EQ(FS_ListFiles(kFsKindPicture, kFsListAll, &count, &list), kEngineOk);
  FsMedia m{};
  ASSERT_EQ(FS_RetrieveMedia(&list[0], &m), kEngineOk);
  EXPECT_EQ(m.data[0], 0x5A);
  EXPECT_EQ(m.width, 16);
  MemMgr_Deallocate(m.data);
  FS_FreeFileInfo(list, count, 1);
}

TEST_F(GalleryTest, OverwriteAndDeleteAskFirst) {
  struct Case {
    const char* what;
    uint32_t row;
    uint32_t answerKey;  // 0 yes, 2 no
    uint16_t left;       // stored items afterwards
    uint8_t firstByte;   // of the first stored item afterwards
    uint32_t frontRow;   // in front at the end
  };
  for (const Case& c : {Case{"overwrite, no", kRowGallerySavePicture, 2, 1, 0x00, kRowGallerySavePicture},
                        Case{"overwrite, yes", kRowGallerySavePicture, 0, 1, 0x77, kRowViewer},
                        Case{"delete, no", kRowGalleryPictures, 2, 1, 0x00, kRowGalleryPictures},
                        Case{"delete, yes", kRowGalleryPictures, 0, 0, 0, kRowViewer}}) {
    PushFake(kRowViewer);
    StorePicture(kFsKindPicture, 1, 0, 0x00);
    std::vector<uint8_t> pixels(16, 0x77);
    EmsMedia object{};
    object.frames = 1;
    object.bitsPerPixel = 1;
    object.width = 16;
    object.height = 8;
    object.data = pixels.data();
    const bool save = c.row == kRowGallerySavePicture;
    ASSERT_EQ(Open(c.row, Request(kFsKindPicture, save, save ? &object : nullptr)), kEngineOk);
    if (save) {
      ASSERT_EQ(Key(kClientKeyDown), kEngineOk);  // from the new-item slot to the stored item
    }
    ASSERT_EQ(Where(), 0);
    ASSERT_EQ(Press(2), kEngineOk);  // save or delete
    ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindDialog) << c.what;
    ASSERT_EQ(Press(c.answerKey), kEngineOk);
    if (c.answerKey == 0) {
      ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindDialog) << c.what << ": the acknowledgement";
      ASSERT_EQ(Press(2), kEngineOk);
    } else {
      ASSERT_NE(Front(), nullptr) << c.what;
      EXPECT_EQ(Where(), 0) << c.what << ": the same item";
      EXPECT_EQ(Front()->state, kGalleryBrowsing) << c.what;
    }
    ASSERT_NE(Navigator_Foreground(), nullptr);
    EXPECT_EQ(Navigator_Foreground()->row, c.frontRow) << c.what;
    uint16_t count = 0;
    FileInfo* list = nullptr;
    ASSERT_EQ(FS_ListFiles(kFsKindPicture, kFsListAll, &count, &list), kEngineOk);
    EXPECT_EQ(count, c.left) << c.what;
    if (count != 0) {
      FsMedia m{};
      ASSERT_EQ(FS_RetrieveMedia(&list[0], &m), kEngineOk);
      EXPECT_EQ(m.data[0], c.firstByte) << c.what;
      MemMgr_Deallocate(m.data);
    }
    FS_FreeFileInfo(list, count, 1);
    Navigator_Pop(100);
    FS_Blank();
    EXPECT_EQ(MemMgr_BlockCount(), 0) << c.what;
  }
}

TEST_F(GalleryTest, PickedItemsGoToTheComposer) {
  PushFake(kRowComposer);
  StorePicture(kFsKindPicture, 1, 0, 0x33);
  ASSERT_EQ(AddPicture(Navigator_Foreground(), 0, 0, 0), kEngineOk);
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(Front()->node.row, kRowGalleryAddPicture);
  EXPECT_EQ(Where(), -1);
  // The extra slot opens the built-in pictures.
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(Front()->node.row, kRowGalleryBuiltinPictures);
  ASSERT_EQ(Key(kClientKeyDown), kEngineOk);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(gInserted.size(), 1u);
  EXPECT_EQ(gInserted[0].mediaType, kNativeBuiltinPicture);
  EXPECT_EQ(gInsertedMedia[0].number, 1);
  EXPECT_EQ(Navigator_Foreground()->row, kRowComposer);
  // A stored one.
  ASSERT_EQ(AddPicture(Navigator_Foreground(), 0, 0, 0), kEngineOk);
  ASSERT_EQ(Key(kClientKeyDown), kEngineOk);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(gInserted.size(), 2u);
  EXPECT_EQ(gInserted[1].mediaType, kNativePicture);
  EXPECT_EQ(gInsertedMedia[1].width, 16);
  EXPECT_EQ(Navigator_Foreground()->row, kRowComposer);
  // Melodies and animations open their own galleries.
  ASSERT_EQ(AddMelody(Navigator_Foreground(), 0, 0, 0), kEngineOk);
  EXPECT_EQ(Front()->node.row, kRowGalleryAddMelody);
  Navigator_Pop(1);
  ASSERT_EQ(AddAnimation(Navigator_Foreground(), 0, 0, 0), kEngineOk);
  EXPECT_EQ(Front()->node.row, kRowGalleryAddAnimation);
}

TEST_F(GalleryTest, SaveOpenersTakeTheViewersFocusObject) {
  EXPECT_EQ(SavePicture(nullptr, 0, 0, 0), kEngineNoRecord) << "no viewer";
  PushFake(kRowViewer);
  std::vector<uint8_t> pixels(16, 0x11);
  EmsMedia picture{};
  picture.frames = 1;
  picture.bitsPerPixel = 1;
  picture.width = 16;
  picture.height = 8;
  picture.data = pixels.data();
  EmsMedia card{};
  gFocus.count = 2;
  gFocus.entry[0] = NativeObjectEntry{kNativeVCard, 0, &card};
  gFocus.entry[1] = NativeObjectEntry{kNativePicture, 0x01, &picture};
  EXPECT_EQ(SavePicture(nullptr, 0, 0, 0), kEngineMediaNotSupported) << "a vCard is not saved here";
  EXPECT_EQ(SavePicture(nullptr, 0, 2, 0), kEngineNoRecord) << "no object at that index";
  ASSERT_EQ(SaveMelody(nullptr, 0, 1, 0), kEngineOk) << "the object decides the gallery";
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(Front()->node.row, kRowGallerySavePicture);
  EXPECT_EQ(Front()->request->control, 0x01);
  Navigator_Pop(1);
  // No room for it.
  std::vector<uint8_t> big(8000, 0);
  picture.width = 250;
  picture.height = 250;
  picture.data = big.data();
  EXPECT_EQ(SavePicture(nullptr, 0, 1, 0), kEngineOutOfMemory);
  // The native-type table.
  const std::vector<std::pair<uint32_t, uint8_t>> codes = {{0, 0}, {4, 4}, {5, 5}, {6, 6}, {7, 7},
                                                            {9, 7}, {10, 8}, {11, 9}, {12, 10}, {13, 0xFF}};
  for (const auto& [native, code] : codes) EXPECT_EQ(Gallery_CodeOfNative(native), code) << native;
}

TEST_F(GalleryTest, RowsAndKindsNotServedLeaveNothing) {
  EXPECT_EQ(Open(kRowGalleryNone, Request(kFsKindPicture, false)), kEngineRowNotServed);
  EXPECT_EQ(Open(26, Request(3, false)), kEngineMediaNotSupported);
  EXPECT_EQ(Navigator_Push(26, 0, 0), kEngineRowNotServed);
  EXPECT_EQ(Navigator_Foreground(), nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
  // While a dialog is in front the opener keeps nothing.
  uint32_t answer = 0;
  PushFake(kRowComposer);
  ASSERT_EQ(DeletePictureConfirm(&answer), kEngineOk);
  const uint32_t blocks = MemMgr_BlockCount();
  EXPECT_EQ(AddPicture(nullptr, 0, 0, 0), kEngineRefused);
  EXPECT_EQ(MemMgr_BlockCount(), blocks);
}

}  // namespace

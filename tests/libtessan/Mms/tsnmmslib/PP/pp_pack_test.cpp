// Messages packed from editor trees (object-manager files, typed text, an
// AMR clip), stored part by part, read by tshark's mmse and wsp dissectors
// in an m-retrieve-conf, and opened again to the same objects; the open's
// and the pack's reports.
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

// The engine directory of /data/mms/mmsimage.
constexpr uint32_t kImageDirectory = 7;

// The base must stay the first member, because Record turns the engine's request pointer back into
// a pointer to the whole struct.
struct Completions {
  EngineRequest base;
  std::vector<std::pair<uint32_t, DalValue>> seen;
};

// Keeps every event with its value in order of arrival, so tests can check counts, order and the
// last event.
int Record(uint32_t event, uint16_t, DalValue value, EngineRequest* r) {
  reinterpret_cast<Completions*>(r)->seen.emplace_back(event, value);
  return 0;
}

// The copy lives on the engine heap. It is either handed to a record that owns its text or freed
// by the caller.
uint16_t* Ucs2(const std::u16string& s) {
  auto* t = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(s.size() + 1), 2));
  for (size_t k = 0; k < s.size(); ++k) t[k] = s[k];
  return t;
}

// The parts of a body file concatenated: the stored WSP body. A body file
// holds a 16-bit part count, a 32-bit owner word and a 32-bit total, then
// each part as a 16-bit number, a 32-bit word, a 32-bit length and its bytes.
std::string StoredBody(const std::string& file) {
  const std::string f = handset_testing::ReadWholeFile(file);
  // Reads n bytes with the most significant first; at() throws if the file is too short, so a
  // truncated file cannot pass unnoticed.
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 8 | static_cast<uint8_t>(f.at(at + k));
    return v;
  };
  std::string body;
  const uint32_t parts = be(0, 2);
  // The file header takes 2 + 4 + 4 = 10 bytes.
  size_t at = 10;
  for (uint32_t k = 0; k < parts; ++k) {
    // A part's length follows its 2-byte number and 4-byte word, and its data begins at offset 10.
    // A part of 100 bytes at offset 10 therefore puts the next one at 120.
    const uint32_t m = be(at + 6, 4);
    body += f.substr(at + 10, m);
    at += 10 + m;
  }
  // The parts must use up the file exactly, with nothing left over.
  EXPECT_EQ(at, f.size());
  return body;
}

// tshark's reading of a stored body: one row per part with its content
// type, charset, Content-Location, Content-ID and Content-Disposition.
std::vector<std::vector<std::string>> TsharkParts(const std::string& dir, const std::string& body,
                                                  std::string* verbose) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the script reads it.
  std::ofstream(dir + "/stored.bin", std::ios::binary) << body;
  handset_testing::RunTool(dir, {"python3", MSGCODECS_FIXTURE, "pcap", dir + "/stored.bin", dir + "/body.pcap"});
  const std::string v = handset_testing::RunTool(dir, {"tshark", "-r", dir + "/body.pcap", "-V"});
  *verbose = v;
  std::vector<std::vector<std::string>> rows;
  // Starting at the multipart section keeps earlier output from being taken for parts.
  size_t at = v.find("Multipart body");
  while (at != std::string::npos) {
    const size_t p = v.find("Part: ", at);
    if (p == std::string::npos) break;
    // The search skips the 6 characters of the current "Part: " so that it finds the following
    // one.
    const size_t next = v.find("Part: ", p + 6);
    const std::string block = v.substr(p, next == std::string::npos ? std::string::npos : next - p);
    // Returns the rest of the line behind the key, or an empty string if this part lacks the
    // field. The search stays within the block, so a missing field is never filled from the next
    // part.
    auto field = [&](const std::string& key) {
      const size_t k = block.find(key);
      if (k == std::string::npos) return std::string();
      return block.substr(k + key.size(), block.find('\n', k) - k - key.size());
    };
    rows.push_back({field(", content-type: "), field("Charset: "), field("Content-Location: "),
                    field("Content-Id: "), field("Content-Disposition: ")});
    at = next;
  }
  return rows;
}

// Suits binary objects, whose length is in bytes; for text objects the length counts 16-bit units.
std::string Bytes(const PPObjectData* d) {
  return std::string(static_cast<const char*>(d->buffer), d->length);
}

// Runs the message store, the object manager and the pack and parse code together on a temporary
// file root. The asynchronous calls only queue work, so each is followed by Pump before its
// completions are read.
class Pack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    MmsDeviceOps ops;
    ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 127, 109}; };
    ops.DeviceGetMaxFilenameLength = [] { return 16; };
    // Returns 0 for equal, 1 for different and 2 when either text is null.
    ops.mms3_201StriCmp = [](const char* a, const char* b) {
      return a == nullptr || b == nullptr ? 2 : strcasecmp(a, b) == 0 ? 0 : 1;
    };
    mms_InstallDeviceOps(ops);
    vm_BindColourNames();
    // Both modules enter their functions in one table, which is installed as a whole before the
    // engine starts.
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    pp_BindEngineLayer(&layers);
    mms_InstallEngineLayers(layers);
    heap_.assign(kMmsClientHeapSize, 0);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(OM_Initialise(), 0u);
  }
  void TearDown() override {
    // Shuts down in the reverse order of SetUp: the object manager goes before the engine it was
    // started on, and the tables are emptied last.
    OM_Closedown();
    DAL_ApplicationUnInitialise();
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  // Handles queued messages until none is reported as processed, which includes messages queued by
  // earlier ones.
  void Pump() {
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  // The file has to exist before it is registered by name. In a fresh store the first two files
  // get the object ids 3 and 4, which the tests pass to Tree.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(plat::fs::Map("/data/mms/mmsimage/" + name), std::ios::binary) << bytes;
    uint16_t* n = Ucs2(std::u16string(name.begin(), name.end()));
    ASSERT_EQ(EV_InsertObjectByName(kImageDirectory, n), 0u);
    MMS_MemMgr_Deallocate(n);
    Pump();
  }
  int32_t NewMessage(uint32_t type = 3) {
    auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
    h->release = FreeDynamicMessageHeader;
    h->type = type;
    h->folder = kMmFolderDraft;
    h->date = EngineDateTime{2, 2026, 5, 1, 12, 0, 0, 0};
    // The request lives on this stack frame, so Pump has to deliver its completion before the
    // function returns.
    Completions c{{Record}, {}};
    MM_CreateMessageEntryAsync(&c.base, h);
    Pump();
    // Anything but a single successful completion gives -1, which is why the caller checks for an
    // id above 0.
    return c.seen.size() == 1 && c.seen[0].first == ETSN_FileOpDone ? static_cast<int32_t>(c.seen[0].second) : -1;
  }
  // A one-slide tree: the picture and the clip by object id, typed text.
  MsgTree* Tree(uint32_t picture, uint32_t clip, const std::u16string& text) {
    MsgTree* tree = CreateMsgTree(kMsgTreeSmil);
    SmilSlide* s = CreateSmilSlide();
    s->duration = 5000;
    s->image = CreateSmilImageObject();
    s->image->objectId = picture;
    // Marks the id as that of an object-manager file; the clip below is marked in the same way.
    s->image->storageKind = kPpObjectFile;
    s->image->end = 5000;
    s->text = CreateSmilTextObject();
    s->text->text = Ucs2(text);
    s->text->end = 5000;
    s->sound = CreateSmilSoundObject();
    s->sound->objectId = clip;
    s->sound->storageKind = kPpObjectFile;
    s->sound->end = 5000;
    pp_AppendToList(&tree->doc->slideList, s);
    // The count is kept apart from the list, so it must be set by hand to match the one slide
    // appended.
    tree->doc->slideCount = 1;
    return tree;
  }
  // Returns the session id, or 0 when the open did not end in exactly one success. The caller
  // closes the session.
  uint16_t Open(int32_t id) {
    Completions c{{Record}, {}};
    PP_OpenMessageAsync(&c.base, id);
    Pump();
    EXPECT_EQ(c.seen.size(), 1u);
    if (c.seen.size() != 1 || c.seen[0].first != ETSN_FileOpDone) return 0;
    return static_cast<uint16_t>(c.seen[0].second);
  }

  handset_testing::TempRoot root_{"mms-pack-test", true};
  handset_testing::DefenceRecorder defences_;
  std::vector<uint8_t> heap_;
};

TEST_F(Pack, ATreeIsStoredAndOpensToTheSameObjects) {
  // JPEG start and end markers around filler; the bytes are stored and compared but never decoded.
  const std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string(6000, 'J') + "\xFF\xD9";
  const std::string amr = "#!AMR\n" + std::string(300, '\x3C');
  Put("photo.jpg", jpeg);
  Put("voice.amr", amr);
  const int32_t id = NewMessage();
  ASSERT_GT(id, 0);
  MsgTree* tree = Tree(3, 4, u"Hello \u00E9t\u00E9");
  Completions c{{Record}, {}};
  PP_CreateMessageAsync(&c.base, tree, id);
  Pump();
  // The pack reads the tree while messages are pumped, so the tree may be released only now.
  tree->release(tree);
  ASSERT_FALSE(c.seen.empty());
  std::vector<uint32_t> progress;
  int done = 0;
  for (const auto& [event, value] : c.seen) {
    EXPECT_NE(event, ETSN_OpError) << std::hex << value;
    if (event == ETSN_OpProgress) progress.push_back(static_cast<uint32_t>(value));
    if (event == ETSN_PackDone) ++done;
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(c.seen.back().first, ETSN_PackDone);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 0u);
  // Progress may repeat a value but must not fall on its way from 0 to 100.
  for (size_t k = 1; k < progress.size(); ++k) EXPECT_GE(progress[k], progress[k - 1]);
  EXPECT_EQ(progress.back(), 100u);
  EXPECT_EQ(ParserTable[0].head, nullptr) << "the pack session is closed";

  // The body as tshark reads it in an m-retrieve-conf.
  const std::string body = StoredBody(plat::fs::Map("/data/mms/draft/" + std::to_string(id)));
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(static_cast<uint8_t>(body[0]), 0x84) << "the body begins with its Content-Type";
  std::string verbose;
  const auto rows = TsharkParts(root_.path(), body, &verbose);
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("Expert Info"), std::string::npos) << verbose;
  ASSERT_EQ(rows.size(), 4u) << verbose;
  // Parts made from files use the file name as location and content id, while the SMIL and the
  // typed text get generated names. Only these two carry a charset.
  const std::vector<std::vector<std::string>> parts = {
      {"application/smil", "UTF-8", "Ar2.smil", "\"<AAAA>\"", "inline"},
      {"image/jpeg", "", "photo.jpg", "\"<photo.jpg>\"", "inline"},
      {"text/plain", "UTF-8", "Ar1.txt", "\"<Ar1.txt>\"", "inline"},
      {"audio/amr", "", "voice.amr", "\"<voice.amr>\"", "inline"},
  };
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k], parts[k]) << k << "\n" << verbose;
  // The start parameter must name the content id of the SMIL part, so that a reader knows which
  // part describes the slides.
  EXPECT_NE(verbose.find("Start=<AAAA>; type=application/smil"), std::string::npos) << verbose;

  const uint16_t session = Open(id);
  // The pack has given its row back, so the open gets the first one.
  ASSERT_EQ(session, 1);
  PPMimeObjectArray* objects = nullptr;
  ASSERT_EQ(PP_ListMessageObjects(session, &objects), 0u);
  ASSERT_EQ(objects->count, 4);
  EXPECT_EQ(objects->items[0].objectType, pp_type::kSmil) << "the SMIL part first";
  EXPECT_EQ(objects->items[1].objectType, pp_type::kJpeg);
  EXPECT_EQ(objects->items[2].objectType, pp_type::kText);
  EXPECT_EQ(objects->items[3].objectType, pp_type::kAmr);
  PPObjectData* d = nullptr;
  ASSERT_EQ(PP_GetObjectByID(session, objects->items[1].objectId, &d), 0u);
  EXPECT_EQ(Bytes(d), jpeg);
  d->release(d);
  ASSERT_EQ(PP_GetObjectByID(session, objects->items[3].objectId, &d), 0u);
  EXPECT_EQ(Bytes(d), amr);
  d->release(d);
  ASSERT_EQ(PP_GetObjectByID(session, objects->items[2].objectId, &d), 0u);
  // Here the length counts 16-bit units: 9 for this text, although its two accented letters make
  // it 11 bytes in UTF-8.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(d->buffer), d->length), u"Hello \u00E9t\u00E9");
  d->release(d);
  PPObjectAttributes* a = nullptr;
  ASSERT_EQ(PP_GetObjectAttributes(session, objects->items[1].objectId, &a), 0u);
  std::string location;
  for (const uint16_t* p = a->contentLocation; p != nullptr && *p != 0; ++p) location += static_cast<char>(*p);
  EXPECT_EQ(location, "photo.jpg");
  a->release(a);

  MsgTree* back = nullptr;
  ASSERT_EQ(PP_GetMessageDoc(session, objects->items[0].objectId, &back), 0u);
  ASSERT_EQ(back->doc->slideCount, 1);
  const auto* slide = static_cast<const SmilSlide*>(RetrieveInfoLLNode(back->doc->slideList));
  EXPECT_EQ(slide->duration, 5000u);
  ASSERT_NE(slide->image, nullptr);
  // The slide now refers to the parts by their ids in this session, no longer by the file ids 3
  // and 4 it was packed with.
  EXPECT_EQ(slide->image->objectId, objects->items[1].objectId);
  ASSERT_NE(slide->sound, nullptr);
  EXPECT_EQ(slide->sound->objectId, objects->items[3].objectId);
  ASSERT_NE(slide->text, nullptr);
  EXPECT_EQ(slide->text->charCount, 9);
  // Each part is used by the slide or is the SMIL itself, so nothing is left to list as an
  // attachment.
  EXPECT_EQ(back->attachments, nullptr);
  back->release(back);
  objects->release(objects);
  EXPECT_EQ(PP_CloseMessageSession(session), 0u);
  EXPECT_EQ(pgMessage, nullptr);
}

TEST_F(Pack, AFailedStoreReportsOneErrorAndClosesThePack) {
  Put("photo.jpg", "JPEG");
  Put("voice.amr", "#!AMR\n");
  MsgTree* tree = Tree(3, 4, u"x");
  Completions c{{Record}, {}};
  // No message has been created in this test, so storing under this id has to fail.
  PP_CreateMessageAsync(&c.base, tree, 4242);
  Pump();
  tree->release(tree);
  int errors = 0;
  for (const auto& [event, value] : c.seen) {
    if (event == ETSN_OpError) ++errors;
    EXPECT_NE(event, ETSN_PackDone);
  }
  // One failure must be reported once, not again for each part that was still to be stored.
  EXPECT_EQ(errors, 1);
  // Both rows are free again, so a failed pack does not block later opens.
  EXPECT_EQ(ParserTable[0].head, nullptr);
  EXPECT_EQ(ParserTable[1].head, nullptr);
}

TEST_F(Pack, OpeningFullTablesAndUnknownMessages) {
  Completions c{{Record}, {}};
  PP_OpenMessageAsync(&c.base, 4242);
  Pump();
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0].first, ETSN_OpError);

  // Both rows taken: 702, and the sessions stay.
  Put("photo.jpg", "JPEG");
  Put("voice.amr", "#!AMR\n");
  // A complete message is stored first, so that the later failure can come only from the full
  // table and not from a missing message.
  const int32_t mms = NewMessage();
  MsgTree* t = Tree(3, 4, u"x");
  Completions packed{{Record}, {}};
  PP_CreateMessageAsync(&packed.base, t, mms);
  Pump();
  t->release(t);
  uint16_t a = 0, b = 0;
  // These two calls occupy both rows without any message behind them.
  ASSERT_EQ(Mime_TakeSessionRow(&a), 0u);
  ASSERT_EQ(Mime_TakeSessionRow(&b), 0u);
  Completions full{{Record}, {}};
  PP_OpenMessageAsync(&full.base, mms);
  Pump();
  ASSERT_EQ(full.seen.size(), 1u);
  EXPECT_EQ(full.seen[0].first, ETSN_OpError);
  // The value carries the reason, which tells a full table from other failures.
  EXPECT_EQ(full.seen[0].second, PpErrorWord(EMsgTableFull));
  // The refused open must not clear rows that belong to others.
  EXPECT_NE(ParserTable[0].head, nullptr);
  EXPECT_NE(ParserTable[1].head, nullptr);
}

}  // namespace

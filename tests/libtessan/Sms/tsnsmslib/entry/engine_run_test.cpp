// One run of the full engine stack through the test device: the Portal
// started over the device's store, the main menu, the inbox holding a
// stored EMS with a picture, the message in the viewer, its options and
// details, the reply composer, the recipient taken from the address book,
// the send with its progress, the exit writing the store and a restart
// reading it back with the sent copy in the outbox. Further runs save
// the message's picture and show the gallery, and open the media library
// with a picture kept over a restart. Each screen is compared
// with its golden picture in golden/ (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/entry/addressbook_node.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_menu.h"
#include "libtessan/Sms/tsnsmslib/entry/gallery_node.h"
#include "libtessan/Sms/tsnsmslib/entry/mailbox.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/portal.h"
#include "libtessan/Sms/tsnsmslib/entry/progress_node.h"
#include "libtessan/Sms/tsnsmslib/entry/textbox_node.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "platform/png/png_image.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];
alignas(8) uint8_t gStore[8192];

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    device_.imei = "356938035643809";
    device_.imsi = "234150000000001";
    const std::pair<int, const char16_t*> texts[] = {
        {26, u"Back"},     {29, u"Select"},        {34, u"Messages"}, {36, u"Write message"}, {37, u"Inbox"},
        {38, u"Drafts"},   {40, u"Outbox"},        {41, u"Media library"}, {42, u"Pictures"},
        {43, u"Animations"}, {44, u"Melodies"},    {132, u"Nothing stored yet."},
        {27, u"Options"},  {28, u"Open"},          {45, u"Options"}, {46, u"Reply"},  {47, u"Delete"},
        {48, u"Forward"},  {50, u"Details"},       {213, u"Save picture"}, {122, u"Details"},
        {123, u"From "},   {125, u"Received "},    {127, u" part(s)"}, {128, u"Centre "},
        {208, u"Pictures"}, {222, u"New picture"}, {144, u"Saved"},
        {138, u"The picture is saved."},
        {52, u"Text options"}, {216, u"Add picture"}, {217, u"Add animation"}, {218, u"Add melody"},
        {107, u"Cut"},     {108, u"Copy"},         {109, u"Paste"},  {54, u"Save"},    {55, u"Send"},
        {175, u"To"},      {176, u"Number:"},      {171, u"Address book"}, {1, u"Sending"},
        {147, u"Send"},    {148, u"Message sent."}};
    for (const auto& [id, text] : texts) device_.texts[id] = text;
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    DL_ResetFontCache();
    FS_Reset();
  }
  void TearDown() override {
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    FS_Reset();
    device_.Uninstall();
    DL_ResetFontCache();
  }

  // The engine up to the Proxy, the store read from the device's copy.
  void Start() {
    ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
    ASSERT_EQ(Navigator_Push(kRowPortal, 0, 0), kEngineOk);
    start_ = PortalStart{gHeap, sizeof gHeap, gStore, sizeof gStore, 0};
    ASSERT_EQ(ClientProcessMessage(kClientNotify, kNotifyStart, reinterpret_cast<uintptr_t>(&start_)), kEngineOk);
    ASSERT_EQ(device_.Deliver(), 1);
    ASSERT_NE(Navigator_Foreground(), nullptr);
    ASSERT_EQ(Navigator_Foreground()->row, kRowProxy);
  }
  void OpenMessaging() {
    control_ = ProxyControl{kControlOpenMessaging, 0, 0, kControlNoValue};
    ASSERT_EQ(ClientProcessMessage(kClientControlChange, 0, reinterpret_cast<uintptr_t>(&control_)), kEngineOk);
    ASSERT_EQ(Navigator_Foreground()->row, kRowMainMenu);
  }
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  static void Key(uint32_t type) { ASSERT_EQ(ClientProcessMessage(type, 0, 0), kEngineOk); }

  void ExpectScreen(const std::string& name) {
    const std::string path = std::string(TSN_GOLDEN_DIR) + "/" + name + ".png";
    std::string err;
    const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(device_.WriteFrame(path, &err)) << err;
      return;
    }
    plat::png::Picture565 want;
    ASSERT_TRUE(plat::png::ReadRgb565(path, &want, &err)) << err;
    const plat::png::Picture565& got = device_.frame;
    ASSERT_EQ(want.width, got.width) << name;
    ASSERT_EQ(want.height, got.height) << name;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      if (got.pixels[i] == want.pixels[i]) continue;
      device_.WriteFrame(dir_.path() + "/" + name + ".png", &err);
      FAIL() << name << ": pixel (" << i % got.width << ", " << i / got.width << ") differs from the golden";
    }
  }

  static uint16_t Messages(uint32_t box) {
    uint16_t count = 0;
    FileInfo* list = nullptr;
    EXPECT_EQ(FS_ListSMS(box, &count, &list), kEngineOk);
    FS_FreeFileInfo(list, count, 1);
    return count;
  }
  // Walks the main menu from its first item to the inbox and opens it.
  void OpenInbox() {
    OpenMessaging();
    Key(kClientKeyDown);
    ASSERT_EQ(Press(2), kEngineOk);
    ASSERT_EQ(Navigator_Foreground()->row, kRowInbox);
  }
  // The viewer's options over the first inbox message.
  void OpenOptions() {
    ASSERT_EQ(Press(2), kEngineOk);
    ASSERT_EQ(Navigator_Foreground()->row, kRowViewer);
    ASSERT_EQ(Press(1), kEngineOk);
    ASSERT_EQ(Navigator_Foreground()->row, kRowMessageOptions);
  }

  handset_testing::TempDir dir_{"tsn-engine-run"};
  tsn_test::TestDevice device_{dir_.path()};
  PortalStart start_{};
  ProxyControl control_{};
};

// An inbox message of one segment: a 16 x 16 picture before the text.
void StoreEms(const std::u16string& text, const std::string& number) {
  SMS_PACKET segment{};
  InitialiseSMS_PACKET(&segment);
  TsnSmsRecord& r = segment.record;
  r.smscLength = 4;
  r.smscType = 0x91;
  r.smscDigits[0] = 0x44;
  r.smscDigits[1] = 0x77;
  r.smscDigits[2] = 0xF0;
  r.firstOctet = 0x04 | kSmsFirstOctetUdhi;
  r.addressLength = static_cast<uint8_t>(number.size());
  r.addressType = 0x91;
  for (size_t i = 0; i < number.size(); i += 2) {
    const uint8_t lo = static_cast<uint8_t>(number[i] - '0');
    const uint8_t hi = i + 1 < number.size() ? static_cast<uint8_t>(number[i + 1] - '0') : 0xF;
    r.addressDigits[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  r.dataCoding = 0;
  // User data header: a small picture (IE 0x11) at character 0.
  uint8_t* ud = r.userData;
  ud[0] = 35;
  ud[1] = 0x11;
  ud[2] = 33;
  ud[3] = 0;
  for (int row = 0; row < 16; ++row) {
    const bool edge = row == 0 || row == 15;
    ud[4 + 2 * row] = edge ? 0xFF : static_cast<uint8_t>(0x80 | (row == 7 || row == 8 ? 0x18 : 0));
    ud[5 + 2 * row] = edge ? 0xFF : static_cast<uint8_t>(0x01 | (row == 7 || row == 8 ? 0x18 : 0));
  }
  const uint16_t headerOctets = 36;
  PackSevenBitsToEight(ud + headerOctets, reinterpret_cast<const uint16_t*>(text.data()), headerOctets,
                       static_cast<uint16_t>(text.size()));
  r.userDataLength = static_cast<uint8_t>((headerOctets * 8 + 6) / 7 + text.size());
  FileInfo info{};
  info.kind = kFsKindSmsSegment;
  info.reference = 1;
  info.id = 1;
  info.part = 1;
  info.parts = 1;
  info.length = sizeof r;
  info.data = reinterpret_cast<uint8_t*>(&r);
  info.box = kFsBoxInbox;
  ASSERT_EQ(FS_StoreFile(&info), kEngineOk);
}

TEST_F(EngineRun, ReadReplySendExitAndRestart) {
  // First start: the device has no copy, the store starts blank.
  Start();
  ExpectScreen("tsn_start");
  // 3 March 2021, 14:05.
  device_.seconds = 1614780300;
  StoreEms(u"Lunch at one?", "447700900123");
  device_.phoneBook = {{u"Ann", "+4477001"}, {u"Bob", "5550123"}};
  OpenMessaging();
  ExpectScreen("tsn_main_menu");
  Key(kClientKeyDown);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowInbox);
  ExpectScreen("tsn_inbox");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowViewer);
  ExpectScreen("tsn_inbox_viewer");
  ASSERT_EQ(Press(1), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowMessageOptions);
  ExpectScreen("tsn_message_options");
  auto* options = reinterpret_cast<Menu*>(Navigator_Foreground());
  while (options->highlighted != kOptionDetails) Key(kClientKeyDown);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowDialog);
  ExpectScreen("tsn_message_details");
  Key(kClientBack);
  ASSERT_EQ(Navigator_Foreground()->row, kRowMessageOptions);

  // Reply: the composer to the sender.
  while (options->highlighted != kOptionReply) Key(kClientKeyUp);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowComposer);
  ExpectScreen("tsn_reply_composer");
  EditorText insert{reinterpret_cast<const uint16_t*>(u"Yes, see you"), 0};
  ASSERT_EQ(ClientProcessMessage(kEditorInsertText, 0, reinterpret_cast<uintptr_t>(&insert)), kEngineOk);
  Key(kClientRedraw);  // the device answers the editor's refresh
  ExpectScreen("tsn_reply_written");

  // Send from the composer's menu: the recipient box holds the sender.
  ASSERT_EQ(Press(1), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowEditorMenu);
  ExpectScreen("tsn_reply_menu");
  auto* menu = reinterpret_cast<Menu*>(Navigator_Foreground());
  while (menu->highlighted != kEditorMenuSendItem) Key(kClientKeyDown);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(EditorMenu_SendState(), kSendRecipient);
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindTextBox);
  ExpectScreen("tsn_send_recipient");

  // The address book replaces it with Bob's number.
  ASSERT_EQ(Press(1), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindAddressBook);
  ExpectScreen("tsn_address_book");
  ASSERT_EQ(ClientProcessMessage(49, 0, 0), kEngineOk);  // the next entry
  ExpectScreen("tsn_address_book_next");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindTextBox);
  ExpectScreen("tsn_send_recipient_chosen");

  // Confirmed: the progress while the one segment goes out, then the note.
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindProgress);
  ExpectScreen("tsn_send_progress");
  ASSERT_EQ(device_.submitted.size(), 1u);
  ASSERT_GE(device_.submitted[0].size(), 4u);
  EXPECT_EQ(device_.submitted[0][2], 7);  // seven digits, unknown type
  EXPECT_EQ(device_.submitted[0][3], 129);
  ASSERT_EQ(ClientProcessMessage(kClientAsyncDone, 0, 0), kEngineOk);
  EXPECT_EQ(EditorMenu_SendState(), kSendIdle);
  ASSERT_EQ(Navigator_Foreground()->kind, kNodeKindDialog);
  ExpectScreen("tsn_sent_note");
  EXPECT_EQ(Messages(kFsBoxOutbox), 1);
  EXPECT_EQ(Messages(kFsBoxInbox), 1);

  // Exit writes the store.
  ASSERT_EQ(ClientProcessMessage(kClientExit, 0, 0), kEngineOk);
  EngineResult last = kEngineOk;
  device_.post = [&last](uint32_t type, uint32_t param, uintptr_t data) {
    last = ClientProcessMessage(type, param, data);
    return last;
  };
  ASSERT_EQ(device_.Deliver(), 1);
  EXPECT_EQ(last, kEngineClosed);
  EXPECT_EQ(Navigator_Foreground(), nullptr);

  // Restart over a cleared memory: both messages come back from the device.
  std::fill(std::begin(gStore), std::end(gStore), uint8_t{0});
  device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
    return ClientProcessMessage(type, param, data);
  };
  Start();
  EXPECT_EQ(Messages(kFsBoxInbox), 1);
  EXPECT_EQ(Messages(kFsBoxOutbox), 1);
  OpenMessaging();
  ExpectScreen("tsn_main_menu");
  for (int i = 0; i < 3; ++i) Key(kClientKeyDown);
  ASSERT_EQ(Press(2), kEngineOk);
  ExpectScreen("tsn_outbox_restarted");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowViewer);
  ExpectScreen("tsn_outbox_viewer_restarted");
  // Back to the main menu; Back there closes the messaging: the device is
  // told and owns the display.
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowMainMenu);
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowProxy);
  ASSERT_FALSE(device_.notified.empty());
  EXPECT_EQ(device_.notified.back().kind, kControlMessagingClosed);
}

TEST_F(EngineRun, SavePictureAndGallery) {
  Start();
  device_.seconds = 1614780300;
  StoreEms(u"Lunch at one?", "447700900123");
  OpenInbox();
  OpenOptions();
  auto* options = reinterpret_cast<Menu*>(Navigator_Foreground());
  // The message's picture saved into the store as a new item.
  while (options->highlighted != kOptionSavePicture) Key(kClientKeyDown);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowGallerySavePicture);
  ExpectScreen("tsn_gallery_save_new");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowDialog);
  ExpectScreen("tsn_gallery_saved_note");
  Key(kClientBack);
  ASSERT_EQ(Navigator_Foreground()->row, kRowViewer);
  EXPECT_EQ(FS_HowManyFiles(kFsKindPicture, kFsListAll), 1);

  // Back to the main menu, then the stored pictures in the gallery.
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowMainMenu);
  uint8_t bits[32];
  for (int row = 0; row < 16; ++row) {
    bits[2 * row] = static_cast<uint8_t>(0xFF >> (row / 2));
    bits[2 * row + 1] = static_cast<uint8_t>(0xFF << (row / 2));
  }
  const FsMedia picture{0, 1, 1, 16, 16, 0, 0, 0, 0, 0, bits};
  ASSERT_EQ(FS_StoreNewMedia(kFsKindPicture, 0, &picture), kEngineOk);
  for (int i = 0; i < 3; ++i) Key(kClientKeyDown);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, 6u);
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowGalleryPictures);
  ExpectScreen("tsn_gallery_saved_picture");
  Key(kClientKeyDown);
  ExpectScreen("tsn_gallery_picture");
}

TEST_F(EngineRun, MediaLibraryAndAPictureKeptOverARestart) {
  // First start: the device has no copy, the store starts blank.
  Start();
  OpenMessaging();
  ExpectScreen("tsn_main_menu");

  // The media library, then its note for pictures (none stored).
  for (int i = 0; i < 4; ++i) Key(kClientKeyDown);
  ExpectScreen("tsn_main_menu_media");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, 6u);
  ExpectScreen("tsn_media_library");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowDialog);
  ExpectScreen("tsn_no_pictures_note");
  Key(kClientBack);
  ASSERT_EQ(Navigator_Foreground()->row, 6u);

  // A picture arrives in the store; exit writes it with the settings.
  uint8_t bits[8] = {0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18};
  const FsMedia picture{0, 1, 1, 8, 8, 0, 0, 0, 0, 0, bits};
  ASSERT_EQ(FS_StoreNewMedia(kFsKindPicture, 0, &picture), kEngineOk);
  ASSERT_EQ(ClientProcessMessage(kClientExit, 0, 0), kEngineOk);
  EngineResult last = kEngineOk;
  device_.post = [&last](uint32_t type, uint32_t param, uintptr_t data) {
    last = ClientProcessMessage(type, param, data);
    return last;
  };
  ASSERT_EQ(device_.Deliver(), 1);
  EXPECT_EQ(last, kEngineClosed);
  EXPECT_EQ(Navigator_Foreground(), nullptr);

  // Restart over a cleared memory: everything comes back from the device.
  std::fill(std::begin(gStore), std::end(gStore), uint8_t{0});
  device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
    return ClientProcessMessage(type, param, data);
  };
  Start();
  EXPECT_EQ(FS_HowManyFiles(kFsKindPicture, kFsListAll), 1);
  EXPECT_EQ(FS_HowManyFiles(kFsKindEngineSettings, kFsListAll), 1);
  OpenMessaging();
  ExpectScreen("tsn_main_menu");
  // Back closes the messaging: the device is told and owns the display.
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowProxy);
  ASSERT_FALSE(device_.notified.empty());
  EXPECT_EQ(device_.notified.back().kind, kControlMessagingClosed);
}

}  // namespace

// The MMS compose screen on the booted handset, driven by the board's
// keys: Messages, MMS, New message; a picture of the MMS pictures folder
// (a PNG the test puts there), the sound "Funky.imy" of the MMS sounds, a
// text typed with the keys and a recipient's number, then Send: the
// sending animation, "sent", the question whether to keep the message and
// the outbox with it; the relay's capture holds the m-send-req. The
// interpreter's trace names every script entered, in order; the screens
// on the way are shot and compared with golden pictures. The end key under
// the sending animation leaves while the send goes on into the outbox;
// "No" to keeping the sent message leaves the outbox empty, and so does
// Delete all with the outbox ticked. The settings lists and the recorder
// of a voice clip are shot too.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/mms_media.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"

namespace {

using namespace handset_testing::board_keys;

constexpr const char* kRightSoft = "f16";

class MmsComposeRun : public handset_testing::BootedScreensRun {
 protected:
  MmsComposeRun() : BootedScreensRun("e2e-mms-compose") { extra_ = {"--mms-relay"}; }

  // The picture and the sound in the handset's MMS folders before it boots.
  bool PutMedia() { return mms_testing::PutMedia(dir_.path() + "/root"); }
  void Keys(std::initializer_list<const char*> keys, const char* pause = "0.5") {
    for (const char* k : keys) {
      Line(std::string("board key press ") + k);
      Line(std::string("sleep ") + pause);
    }
  }
  // Waits until the interpreter has entered `script` (its first time), then
  // gives the screen it draws a moment: a key pressed during a change of
  // screen would be lost on a slow machine.
  void Entered(const std::string& script) {
    Line("wait-in " + dir_.path() + "/stdout MCC_SEQ : [" + script + "]");
    Line("sleep 1");
  }
  // From the idle screen to the recipients' list with B's number in it,
  // the pages on the way shot when `shoot`.
  void ToTheRecipients(bool shoot) {
    WaitClock();
    Line("mccprint");
    Keys({kLeftSoft});  // the main menu, Messages
    Entered("mcc_lk_main_menu");
    Keys({kDown, kDown, kSelect});
    Entered("mcc_sms_menu");
    Keys({kUp});  // its last row: MMS
    if (shoot) Shot("e2e_mms_compose_messages");
    Keys({kSelect});
    Entered("mcc_mms_main_menu");
    if (shoot) Shot("e2e_mms_compose_mms_menu");
    Keys({kSelect});  // New message: the editor started in the engine
    Entered("mcc_mms_menu_write_picture_thumb_check");
    // The picture: its source, the MMS pictures, the preview, OK.
    Keys({kDown, kSelect});
    Entered("mcc_mms_menu_write_picture_folder_select");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_picture_thumb_list");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_picture_preview");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_picture_thumb_get_error");
    // The sound: the MMS sounds (the third source), the first of them.
    Keys({kDown, kSelect});
    Entered("mcc_mms_menu_write_sound_folder_select");
    Keys({kDown, kDown, kSelect});
    Entered("mcc_mms_menu_write_sound_mmssound_list");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_sound_overwrite_report");
    // The text: "G" typed, OK, Done.
    Keys({kDown, kSelect});
    Entered("mcc_mms_menu_write_message_ed_mms_message");
    Keys({"4"}, "2");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_message_options");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_set_message_data");
    // The page is drawn again once the thumbnail has been read once more.
    Line("sleep 3");
    // The text row's first letter depends on the multi-tap timing, the size
    // in the title on whether the engine has counted the last change yet.
    if (shoot) Shot("e2e_mms_compose_filled", {{20, 88, 100, 18}, {30, 0, 68, 18}});
    // Options, Send: the first recipient as a number, 4712.
    Keys({kRightSoft});
    Entered("mcc_mms_menu_write_option");
    Keys({kDown, kSelect});
    Entered("mcc_mms_menu_write_send_recipients_init");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_send_recipients_empty_options");
    Keys({kSelect});
    Entered("mcc_mms_menu_write_send_recipients_get_data");
    Keys({"4", "7", "1", "2"});
    Keys({kSelect});
    Entered("mcc_mms_menu_write_send_recipients_set_data");
    if (shoot) Shot("e2e_mms_compose_recipients");
  }
  // The outbox's records in the index: "folder=2" rows of show-index.
  size_t OutboxRecords() {
    const auto r = handset_testing::RunProgram(
        {"python3", MMS_STORE_PY, "show-index", dir_.path() + "/root/data/mms/inbox/1"}, dir_.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t n = 0;
    for (size_t at = r.out.find(" folder=2"); at != std::string::npos; at = r.out.find(" folder=2", at + 1)) ++n;
    return n;
  }
};

// The scripts the interpreter traced ("MCC_SEQ : [name]"), in order, each
// once where it repeats at once.
std::vector<std::string> TracedScripts(const std::string& out) {
  std::vector<std::string> names;
  const std::string mark = "MCC_SEQ : [";
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    const size_t to = out.find(']', from);
    if (to == std::string::npos) break;
    const std::string name = out.substr(from, to - from);
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return names;
}

// `wanted` appear in `names` in this order (others between them).
::testing::AssertionResult InOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
  size_t i = 0;
  for (const std::string& n : names) {
    if (i < wanted.size() && n == wanted[i]) ++i;
  }
  if (i == wanted.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not reached: " << wanted[i];
}

TEST_F(MmsComposeRun, MessagesMmsNewMessageTakesPictureSoundTextAndNumberToTheSend) {
  ASSERT_TRUE(PutMedia());
  ToTheRecipients(true);
  Keys({kRightSoft});
  // The send: the message saved as a new entry, then sent to the relay
  // under the sending animation; "sent", the question whether to keep it,
  // Yes, and the outbox with it.
  Line("wait-in " + dir_.path() + "/stdout MCC_SEQ : [mcc_mms_menu_write_send_recipients_send]");
  Line("sleep 0.5");
  // The envelope and the bar move from frame to frame, the progress below
  // them with the transfer.
  Shot("e2e_mms_compose_sending", {{14, 43, 92, 24}, {8, 84, 112, 6}, {9, 94, 110, 16}});
  Line("wait-in " + dir_.path() + "/stdout MCC_SEQ : [mcc_mms_menu_write_send_recipients_send_rsp]");
  Line("sleep 0.5");
  Shot("e2e_mms_compose_sent");
  Line("sleep 3");
  Shot("e2e_mms_compose_keep_question");
  Keys({kLeftSoft});
  Entered("mcc_mms_menu_write_send_recipients_send_into_outbox");
  Line("sleep 4");
  Shot("e2e_mms_compose_outbox");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_TRUE(InOrder(TracedScripts(out_),
                      {"mcc_mms_main_menu_init", "mcc_mms_main_menu", "mcc_mms_menu_write_from_mms_main",
                       "mcc_mms_menu_write_init1", "mcc_mms_menu_write", "mcc_mms_menu_write_picture_folder_select",
                       "mcc_mms_menu_write_picture_thumb_list", "mcc_mms_menu_write_picture_preview",
                       "mcc_mms_menu_write_picture_preview_list_select", "mcc_mms_menu_write_sound_folder_select",
                       "mcc_mms_menu_write_sound_mmssound_list", "mcc_mms_menu_write_sound_mmssound_list_select",
                       "mcc_mms_menu_write_message_ed_mms_message", "mcc_mms_menu_write_set_message_data",
                       "mcc_mms_menu_write_option", "mcc_mms_menu_write_send_recipients_init",
                       "mcc_mms_menu_write_send_recipients_num", "mcc_mms_menu_write_send_recipients_set_data",
                       "mcc_mms_menu_write_send_recipients_send_empty_check",
                       "mcc_mms_menu_write_send_recipients_send", "mcc_mms_menu_write_send_recipients_send_rsp",
                       "mcc_mms_menu_write_send_recipients_send_into_outbox",
                       "mcc_mms_menu_write_send_recipients_send_return", "mcc_mms_menu_msgbox_outbox_set_data"}))
      << out_;
  // The relay got an m-send-req to 4712 with the presentation, the picture,
  // the text and the sound as its parts, and answered it with an
  // m-send-conf; tshark's mmse reads both clean.
  const std::string pcap = dir_.path() + "/state/mms-relay.pcap";
  const std::string fields = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", pcap, "-Y", "mmse", "-T", "fields", "-E", "separator=|", "-e", "mmse.message_type",
                    "-e", "mmse.to", "-e", "wsp.header.content_type"});
  EXPECT_NE(fields.find("0x80|4712|application/vnd.wap.multipart.related,application/smil,image/png,text/plain,"
                        "text/x-imelody\n"),
            std::string::npos)
      << fields;
  EXPECT_NE(fields.find("0x81||"), std::string::npos) << fields;
  const std::string expert = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", pcap, "-Y", "_ws.malformed || _ws.expert.severity >= error"});
  EXPECT_EQ(expert, "") << expert;
  CompareShots();
}

// The end key under the sending animation leaves the MMS screens; the send
// goes on and ends with the message in the outbox.
TEST_F(MmsComposeRun, TheEndKeyDuringTheSendLeavesAndTheSendEndsInTheOutbox) {
  ASSERT_TRUE(PutMedia());
  ToTheRecipients(false);
  Keys({kRightSoft}, "0.1");
  Line("wait-in " + dir_.path() + "/stdout MCC_SEQ : [mcc_mms_menu_write_send_recipients_send]");
  Keys({kEnd});
  Entered("mcc_mms_menu_write_send_recipients_send_exit");
  Line("wait-in " + dir_.path() + "/state/mms-relay.log send accepted id=1");
  Line("sleep 4");
  ASSERT_TRUE(Run()) << out_;
  const std::vector<std::string> traced = TracedScripts(out_);
  EXPECT_TRUE(InOrder(traced, {"mcc_mms_menu_write_send_recipients_send",
                               "mcc_mms_menu_write_send_recipients_send_exit", "mcc_mms_exit"}))
      << out_;
  EXPECT_EQ(std::count(traced.begin(), traced.end(), "mcc_mms_menu_write_send_recipients_send_rsp"), 0) << out_;
  const std::string relay = handset_testing::ReadWholeFile(dir_.path() + "/state/mms-relay.log");
  EXPECT_NE(relay.find("send accepted id=1"), std::string::npos) << relay;
  EXPECT_EQ(OutboxRecords(), 1u) << out_;
}

// "No" to "Save message?" after the send deletes the sent message: the
// outbox stays empty.
TEST_F(MmsComposeRun, NoToSavingTheSentMessageDeletesIt) {
  ASSERT_TRUE(PutMedia());
  ToTheRecipients(false);
  Keys({kRightSoft});
  Line("wait-in " + dir_.path() + "/stdout MCC_SEQ : [mcc_mms_menu_write_send_recipients_send_rsp]");
  Line("sleep 3.5");
  Keys({kRightSoft});
  Entered("mcc_mms_menu_write_send_recipients_send_no_report_n_exit");
  Line("sleep 3");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_TRUE(InOrder(TracedScripts(out_), {"mcc_mms_menu_write_send_recipients_send_rsp",
                                            "mcc_mms_menu_write_send_recipients_send_no_report_n_exit",
                                            "mcc_mms_menu_write_send_recipients_send_return",
                                            "mcc_mms_menu_msgbox_outbox_set_data"}))
      << out_;
  const std::string relay = handset_testing::ReadWholeFile(dir_.path() + "/state/mms-relay.log");
  EXPECT_NE(relay.find("send accepted id=1"), std::string::npos) << relay;
  EXPECT_EQ(OutboxRecords(), 0u) << out_;
}

// The MMS settings and the recorder of a voice clip for the message, each
// screen shot: Settings, Send settings, Priority, Receive settings,
// Message receipt; then in a new message Sound, Record new, the recorder
// ready, recording and the clip recorded.
TEST_F(MmsComposeRun, TheSettingsListsAndTheRecorderScreens) {
  WaitClock();
  Line("mccprint");
  Keys({kLeftSoft});
  Entered("mcc_lk_main_menu");
  Keys({kDown, kDown, kSelect});
  Entered("mcc_sms_menu");
  Keys({kUp, kSelect});
  Entered("mcc_mms_main_menu");
  Keys({kDown, kDown, kDown, kDown, kDown, kSelect});
  Entered("mcc_mms_menu_setting");
  Shot("e2e_mms_settings");
  Keys({kSelect});
  Entered("mcc_mms_menu_setting_send");
  Shot("e2e_mms_settings_send");
  Keys({kSelect});
  Entered("mcc_mms_menu_setting_send_priority");
  Shot("e2e_mms_settings_send_priority");
  Keys({kRightSoft}, "1");
  Keys({kRightSoft}, "1.5");
  Keys({kDown, kSelect});
  Entered("mcc_mms_menu_setting_recceive");
  Shot("e2e_mms_settings_receive");
  Keys({kSelect});
  Entered("mcc_mms_menu_setting_recceive_msg_reception");
  Shot("e2e_mms_settings_receive_mode");
  Keys({kEnd}, "2");
  Keys({kLeftSoft}, "1");
  Keys({kDown, kDown, kSelect}, "1");
  Keys({kUp, kSelect}, "1.5");
  Keys({kSelect});
  Entered("mcc_mms_menu_write_picture_thumb_check");
  Keys({kDown, kDown, kSelect});
  Entered("mcc_mms_menu_write_sound_folder_select");
  Shot("e2e_mms_sound_sources");
  Keys({kSelect});
  Entered("mcc_mms_record_return");
  Shot("e2e_mms_recorder_ready");
  Keys({kSelect});
  Entered("mcc_mms_amr_record_animation");
  // The recorder has begun: the key before it would go to the wait for it.
  Line("wait-in " + dir_.path() + "/stdout MOBI_AMR_RAM_BEGIN_IND");
  Line("sleep 1");
  Shot("e2e_mms_recorder_recording");
  Keys({kSelect});
  Entered("mcc_mms_play_add");
  Line("sleep 1");
  Shot("e2e_mms_recorder_recorded");
  Keys({kEnd}, "1");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// A sent message kept in the outbox, then Delete all with the outbox
// ticked: asked, deleted, and the index holds no outbox record.
TEST_F(MmsComposeRun, DeleteAllWithTheOutboxTickedEmptiesIt) {
  ASSERT_TRUE(PutMedia());
  ToTheRecipients(false);
  Keys({kRightSoft});
  Line("wait-in " + dir_.path() + "/stdout MCC_SEQ : [mcc_mms_menu_write_send_recipients_send_rsp]");
  Line("sleep 3.5");
  Keys({kLeftSoft});
  Entered("mcc_mms_menu_write_send_recipients_send_into_outbox");
  Line("sleep 4");
  Keys({kEnd}, "2");
  Keys({kLeftSoft}, "1");
  Keys({kDown, kDown, kSelect}, "1");
  Keys({kUp, kSelect}, "1.5");
  Keys({kDown, kDown, kDown, kDown, kDown, kDown, kSelect});
  Entered("mcc_mms_menu_delete_all_msg_init");
  Keys({kDown, kDown, kSelect}, "1");  // Outbox ticked
  Shot("e2e_mms_delete_all_outbox_ticked");
  Keys({kRightSoft});
  Entered("mcc_mms_menu_delete_all_msg_cnf");
  Shot("e2e_mms_delete_all_confirm");
  Keys({kLeftSoft});
  Entered("mcc_mms_menu_delete_all_msg_deleted");
  Line("sleep 3");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_TRUE(InOrder(TracedScripts(out_), {"mcc_mms_menu_write_send_recipients_send_into_outbox",
                                            "mcc_mms_menu_delete_all_msg_init", "mcc_mms_menu_delete_all_msg_call",
                                            "mcc_mms_menu_delete_all_msg_cnf",
                                            "mcc_mms_menu_delete_all_msg_deleting",
                                            "mcc_mms_menu_delete_all_msg_deleting_process",
                                            "mcc_mms_menu_delete_all_msg_deleted"}))
      << out_;
  EXPECT_EQ(OutboxRecords(), 0u) << out_;
  CompareShots();
}

}  // namespace

// The MMS compose screen on the booted handset, driven by the board's
// keys: Messages, MMS, New message; a picture of the MMS pictures folder
// (a PNG the test puts there), the sound "Funky.imy" of the MMS sounds, a
// text typed with the keys and a recipient's number, then Send: the
// sending animation, "sent", the question whether to keep the message and
// the outbox with it; the relay's capture holds the m-send-req. The
// interpreter's trace names every script entered, in order; the screens
// on the way are shot and compared with golden pictures.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"

namespace {

using namespace handset_testing::board_keys;

constexpr const char* kRightSoft = "f16";

// A 64 by 48 RGB picture: stored PNG blocks, no compression needed.
std::string SmallPng();

class MmsComposeRun : public handset_testing::BootedScreensRun {
 protected:
  MmsComposeRun() : BootedScreensRun("e2e-mms-compose") { extra_ = {"--mms-relay"}; }

  // The picture and the sound in the handset's MMS folders before it boots.
  bool PutMedia() {
    const std::string mms = dir_.path() + "/root/data/mms";
    for (const std::string& d : {dir_.path() + "/root", dir_.path() + "/root/data", mms, mms + "/mmsimage",
                                 mms + "/mmssound"}) {
      if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::ofstream(mms + "/mmsimage/garden.png", std::ios::binary) << SmallPng();
    std::ifstream melody(HANDSET_TOP "/data/sounds/mms_melodies/Funky.imy", std::ios::binary);
    std::ofstream(mms + "/mmssound/Funky.imy", std::ios::binary) << melody.rdbuf();
    return melody.good() || melody.eof();
  }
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
  WaitClock();
  Line("mccprint");
  Keys({kLeftSoft});  // the main menu, Messages
  Entered("mcc_lk_main_menu");
  Keys({kDown, kDown, kSelect});
  Entered("mcc_sms_menu");
  Keys({kUp});  // its last row: MMS
  Shot("e2e_mms_compose_messages");
  Keys({kSelect});
  Entered("mcc_mms_main_menu");
  Shot("e2e_mms_compose_mms_menu");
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
  Shot("e2e_mms_compose_filled", {{20, 88, 100, 18}, {30, 0, 68, 18}});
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
  Shot("e2e_mms_compose_recipients");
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

std::string SmallPng() {
  constexpr int kW = 64, kH = 48;
  std::string raw;
  for (int y = 0; y < kH; ++y) {
    raw += '\0';
    for (int x = 0; x < kW; ++x) raw += {static_cast<char>(x * 4), static_cast<char>(y * 5), static_cast<char>(128)};
  }
  // zlib stream of stored blocks.
  std::string z = "\x78\x01";
  for (size_t at = 0; at < raw.size();) {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF),
          static_cast<char>((~n >> 8) & 0xFF)};
    z += raw.substr(at, n);
    at += n;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = b << 16 | a;
  z += {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8),
        static_cast<char>(adler)};
  auto crc = [](const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  const std::string ihdr = be32(kW) + be32(kH) + std::string{8, 2, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

}  // namespace

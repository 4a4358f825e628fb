// The push inbox over its file in a root folder of its own; the file is
// read back by an independent decoder (push_file.py).
#include "handset_app/MMI/wap/module/push_inbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/support.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::Rows;
using handset_testing::RunTool;

struct Record {
  uint8_t b[kPushRecordBytes];
};

// A record with its time field from "YYMMDDhhmmss".
Record Push(const std::string& url, const std::string& when = "270101120000", uint8_t status = kPushUnread,
            const std::string& title = "Title", uint8_t urgency = 'N') {
  Record r{};
  std::memset(r.b, 0, sizeof r.b);
  r.b[0] = kPushRecordBytes & 0xFF;
  r.b[1] = kPushRecordBytes >> 8;
  wap_11DecodeWapPushData(r.b, urgency, title.c_str(), url.c_str());
  r.b[kPushStatusAt] = status;
  char text[22] = {};
  for (int i = 0; i < 6; ++i) {
    text[3 * i] = when[2 * i];
    text[3 * i + 1] = when[2 * i + 1];
  }
  wap_29EncodeAbsoluteTime(text, r.b + kPushTimeAt);
  return r;
}

class PushInbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    wap_ResetPushInbox();
    wap_05InitMenuTable();
  }
  std::string HostFile() const { return root_.path() + kPushFile; }
  std::vector<std::vector<std::string>> Decode() {
    return Rows(RunTool(root_.path(), {"python3", PUSH_FILE_PY, HostFile()}));
  }
  std::vector<std::string> MenuUrls() {
    std::vector<std::string> urls;
    for (int i = 0; i < gv_NbWapPushList; ++i) urls.emplace_back(wap_PushMenuTable()[i].url);
    return urls;
  }
  void Store(Record r) { ASSERT_EQ(wap_01ReceiveWapPushMsg(r.b), 1); }

  handset_testing::TempRoot root_{"push-inbox"};
  // The watchdog kicks of the reads find no watchdog here.
  handset_testing::DefenceRecorder defences_;
};

TEST_F(PushInbox, FreshStartHasAnEmptyFileAndTheFirstPushWritesAllSlots) {
  struct stat st {};
  ASSERT_EQ(stat(HostFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(gv_NbWapPushList, 0);

  Record r = Push("http://example.com/a", "270102030405", kPushUnread, "Héllo");
  ASSERT_EQ(wap_ReceivePush(r.b, sizeof r.b), 1);
  const auto rows = Decode();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], std::to_string(kPushFileBytes));
  EXPECT_EQ(rows[1][0], "0");
  EXPECT_EQ(rows[1][1], "3");
  EXPECT_EQ(rows[1][3], "Héllo");
  EXPECT_EQ(rows[1][4], "http://example.com/a");
  // The handset's own clock, not the time the record came with.
  EXPECT_NE(rows[1][5], "270102030405");
  EXPECT_EQ(gv_theLatestMsgAbsPos, 0);
}

TEST_F(PushInbox, OnlyHttpPushesAreStoredAndKeptAcrossARestart) {
  Record https = Push("https://example.com/s");
  EXPECT_EQ(wap_01ReceiveWapPushMsg(https.b), 0);
  Record tel = Push("tel:123");
  EXPECT_EQ(wap_01ReceiveWapPushMsg(tel.b), 0);
  Store(Push("http://example.com/1"));
  Store(Push("http://example.com/2", "270101120001", kPushRead));
  EXPECT_EQ(gv_NbWapPushList, 2);

  wap_ResetPushInbox();
  wap_05InitMenuTable();
  EXPECT_EQ(MenuUrls(), (std::vector<std::string>{"http://example.com/1", "http://example.com/2"}));
  EXPECT_EQ(wap_30GetNbTobeReadPushMsg(), 1);
}

TEST_F(PushInbox, RebuildDropsRecordsThatAreNotKept) {
  std::string image(kPushFileBytes, '\xff');
  const Record a = Push("https://x/y"), b = Push("http://x/z"), c = Push("http://x/w", "270101120000", 7);
  std::memcpy(&image[0], a.b, kPushRecordBytes);
  std::memcpy(&image[kPushRecordBytes], b.b, kPushRecordBytes);
  std::memcpy(&image[2 * kPushRecordBytes], c.b, kPushRecordBytes);
  std::ofstream(HostFile(), std::ios::binary) << image;
  ASSERT_EQ(wap_35MakeMenuTable(), 1);
  EXPECT_EQ(MenuUrls(), std::vector<std::string>{"http://x/z"});
  EXPECT_EQ(wap_PushMenuTable()[0].slot, 1);
  EXPECT_EQ(wap_PushStatusTable()[0].status, 0);
}

TEST_F(PushInbox, AnOlderSixteenKilobyteFileIsRead) {
  std::string image(kPushLegacyFileBytes, '\xff');
  for (int slot : {0, 14}) {
    const Record r = Push("http://old/" + std::to_string(slot));
    std::memcpy(&image[slot * kPushRecordBytes], r.b, kPushRecordBytes);
  }
  std::ofstream(HostFile(), std::ios::binary) << image;
  wap_ResetPushInbox();
  wap_05InitMenuTable();
  EXPECT_EQ(MenuUrls(), (std::vector<std::string>{"http://old/0", "http://old/14"}));
  // The next change writes the whole file, the old records kept.
  Store(Push("http://new/1"));
  const auto rows = Decode();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][1], std::to_string(kPushFileBytes));
  EXPECT_EQ(rows[1][4], "http://old/0");
  EXPECT_EQ(rows[2][4], "http://new/1");
  EXPECT_EQ(rows[3][4], "http://old/14");

  // A file shorter than the older size is unreadable.
  std::ofstream(HostFile(), std::ios::binary | std::ios::trunc) << std::string(1000, '\xff');
  EXPECT_EQ(wap_35MakeMenuTable(), 0);
  EXPECT_EQ(gv_NbWapPushList, 3);
}

// 1 January 2027, 12:mm:00.
std::string Minute(int m) {
  char t[16];
  std::snprintf(t, sizeof t, "27010112%02d00", m);
  return t;
}

TEST_F(PushInbox, AFullInboxMakesRoomByTheOldestReadOrElseTheOldestUnread) {
  struct Case {
    const char* name;
    bool all_unread;
  };
  for (const Case c : {Case{"29 read", false}, Case{"all unread", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(wap_10DeleteAllWapPush(), 1);
    // Slot i holds minute (i * 7) % 30 so the oldest is not slot 0.
    for (int i = 0; i < 30; ++i) {
      const uint8_t status = c.all_unread || i == 5 ? kPushUnread : kPushRead;
      Store(Push("http://p/" + std::to_string(i), Minute((i * 7 + 3) % 30), status));
    }
    ASSERT_EQ(gv_NbWapPushList, 30);
    // The oldest read slot (slot 5 is the one unread when not all are).
    int oldest_read = -1, oldest_any = -1;
    for (int i = 0; i < 30; ++i) {
      const int m = (i * 7 + 3) % 30;
      if (i != 5 && (oldest_read < 0 || m < (oldest_read * 7 + 3) % 30)) oldest_read = i;
      if (oldest_any < 0 || m < (oldest_any * 7 + 3) % 30) oldest_any = i;
    }
    const int victim = c.all_unread ? oldest_any : oldest_read;
    Store(Push("http://p/new", Minute(59)));
    EXPECT_EQ(gv_NbWapPushList, 30);
    EXPECT_EQ(gv_theLatestMsgAbsPos, victim);
    const auto urls = MenuUrls();
    EXPECT_EQ(std::count(urls.begin(), urls.end(), "http://p/" + std::to_string(victim)), 0);
    EXPECT_EQ(urls.back(), "http://p/new");
    const auto rows = Decode();
    EXPECT_EQ(rows.size(), 31u);
  }
}

TEST_F(PushInbox, SortingPutsUnreadFirstEachNewestFirst) {
  Store(Push("http://r/old", "270101100000", kPushRead));
  Store(Push("http://u/mid", "270101110000"));
  Store(Push("http://r/new", "270101130000", kPushRead));
  Store(Push("http://u/old", "261231235959"));
  Store(Push("http://u/new", "270102000000"));
  wap_20SortMenuTable();
  EXPECT_EQ(MenuUrls(), (std::vector<std::string>{"http://u/new", "http://u/mid", "http://u/old", "http://r/new",
                                                  "http://r/old"}));
  PushListItem items[kPushSlots];
  wap_07CreatePushMsgList(items, gv_NbWapPushList);
  EXPECT_EQ(items[0].icon, kPushIconUnread);
  EXPECT_EQ(items[4].icon, kPushIconRead);
  EXPECT_STREQ(items[4].url, "http://r/old");
}

TEST_F(PushInbox, DeleteReadStatusAndLookups) {
  Store(Push("http://a/0"));
  Store(Push("http://a/1"));
  Store(Push("http://a/2"));
  EXPECT_EQ(wap_GetMenuIdByAbsPos(7), kPushNoSlot);
  ASSERT_EQ(wap_08DeleteWapPushMsg(2), 1);
  EXPECT_EQ(MenuUrls(), (std::vector<std::string>{"http://a/0", "http://a/1"}));
  EXPECT_EQ(wap_PushMenuTable()[2].slot, kPushNoSlot);
  EXPECT_EQ(wap_06SearchEmptyEntry(0), 2);
  EXPECT_EQ(wap_08DeleteWapPushMsg(5), 0);

  ASSERT_EQ(wap_14ChangeStatus(1), 1);
  Record back{};
  ASSERT_EQ(wap_04ReadWapPushMsg(back.b, 1), 1);
  EXPECT_EQ(back.b[kPushStatusAt], kPushRead);
  EXPECT_EQ(wap_30GetNbTobeReadPushMsg(), 1);
  const auto rows = Decode();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][1], "1");
}

TEST_F(PushInbox, AFailedWriteLeavesTheTablesAndIsReported) {
  Store(Push("http://a/0"));
  // The file's place taken by a folder: neither read nor replace works.
  ASSERT_EQ(std::remove(HostFile().c_str()), 0);
  ASSERT_EQ(mkdir(HostFile().c_str(), 0755), 0);
  Record r = Push("http://a/1");
  EXPECT_EQ(wap_01ReceiveWapPushMsg(r.b), 0);
  EXPECT_EQ(wap_08DeleteWapPushMsg(0), 0);
  EXPECT_EQ(wap_14ChangeStatus(0), 0);
  EXPECT_EQ(wap_10DeleteAllWapPush(), 0);
  EXPECT_EQ(MenuUrls(), std::vector<std::string>{"http://a/0"});
  EXPECT_EQ(wap_PushStatusTable()[0].status, kPushUnread);
  ASSERT_EQ(rmdir(HostFile().c_str()), 0);
}

TEST_F(PushInbox, AKillDuringAWriteLosesNeitherTheOldFileNorANewRecord) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(wap_10DeleteAllWapPush(), 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        Record r = Push("http://k/" + std::to_string(i));
        if (gv_NbWapPushList >= 30) wap_08DeleteWapPushMsg(0);
        if (wap_01ReceiveWapPushMsg(r.b) != 1) _exit(3);
      }
    }
    usleep(20000 + round * 7000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto rows = Decode();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][1], std::to_string(kPushFileBytes));
    wap_ResetPushInbox();
    ASSERT_EQ(wap_35MakeMenuTable(), 1);
    EXPECT_EQ(gv_NbWapPushList + 1u, rows.size());
  }
}

TEST_F(PushInbox, ReceivingAlertsOnlyForHighMediumAndLowUrgency) {
  for (const char urgency : {'N', 'H', 'M', 'L'}) {
    WAPSetNotificationCount(0, 0);
    Record r = Push("http://a/u", "270101120000", kPushUnread, "T", static_cast<uint8_t>(urgency));
    ASSERT_EQ(wap_ReceivePush(r.b, sizeof r.b), 1);
    EXPECT_EQ(wcr_NotificationCount(), urgency == 'N' ? 0 : 2) << urgency;
  }
  Record shorter = Push("http://a/s");
  EXPECT_EQ(wap_ReceivePush(shorter.b, 100), 0);
}

TEST(PushRecord, TitleAndUrlAreCutAtWholeCharacters) {
  Record r{};
  const std::string title(700, 'x');
  std::string url = "http://" + std::string(284, 'u') + "\xc3\xa9\xc3\xa9";  // 292 bytes end inside é
  wap_11DecodeWapPushData(r.b, 'H', title.c_str(), (url + "tail").c_str());
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(r.b + kPushTitleAt)), kPushTitleMax);
  const std::string kept(reinterpret_cast<char*>(r.b + kPushUrlAt));
  EXPECT_EQ(kept.size(), 291u);
  EXPECT_EQ(kept, url.substr(0, 291));
}

TEST(PushView, DateAndTimeTextsFollowTheFormats) {
  Record r{};
  std::memset(r.b, 0, sizeof r.b);
  wap_11DecodeWapPushData(r.b, 'N', "News", "http://n");
  const char when[22] = "27 03 09 15 04 05";
  wap_29EncodeAbsoluteTime(when, r.b + kPushTimeAt);
  struct Case {
    uint8_t date_format, time_format;
    const char* date;
    const char* time;
  };
  // The organiser's own formats are not the call front end's.
  gv_org_DateFormat = 1;
  gv_org_TimeFormat = 1;
  for (const Case c : {Case{0, 0, "09/03/2027", "15:04:05"}, Case{1, 1, "2027/03/09", "03:04:05 PM"},
                       Case{2, 0, "", "15:04:05"}, Case{0, 2, "09/03/2027", ""}}) {
    gv_DateFormat = c.date_format;
    gv_TimeFormat = c.time_format;
    char view[kPushViewBytes], date[kPushDateTimeBytes], time[kPushDateTimeBytes];
    wap_MakePushViewText(r.b, view, sizeof view, date, time);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
    EXPECT_EQ(std::string(view), std::string("\"News\"\n") + c.date + "\n" + c.time);
  }
  gv_org_DateFormat = 0;
  gv_org_TimeFormat = 0;
  gv_DateFormat = 0;
  gv_TimeFormat = 0;
  // A long title is cut to the view.
  wap_11DecodeWapPushData(r.b, 'N', std::string(600, 't').c_str(), "http://n");
  char view[kPushViewBytes], date[kPushDateTimeBytes], time[kPushDateTimeBytes];
  wap_MakePushViewText(r.b, view, sizeof view, date, time);
  EXPECT_LT(std::strlen(view), kPushViewBytes);
  EXPECT_EQ(view[0], '"');
}

TEST(PushTime, EncodingPacksDigitPairsLowNibbleFirst) {
  uint8_t field[7];
  char text[22] = "27 12 31 23 59 58";
  wap_29EncodeAbsoluteTime(text, field);
  const uint8_t want[7] = {0x72, 0x21, 0x13, 0x32, 0x95, 0x85, 0xFF};
  EXPECT_EQ(std::memcmp(field, want, 7), 0);
  text[18] = '0';
  text[19] = '4';
  text[21] = '-';
  wap_29EncodeAbsoluteTime(text, field);
  EXPECT_EQ(field[6], 0x40 | 0x08);
}

}  // namespace

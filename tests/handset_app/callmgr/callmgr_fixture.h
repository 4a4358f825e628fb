// A fixture for the front end: every queue message captured, settings
// words from a table, the outlet's effects counted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"

struct Sent {
  int qid;
  std::vector<uint8_t> bytes;
};

struct OutletLog {
  std::vector<Sent> sent;
  std::map<std::pair<int, int>, uint16_t> settings;
  std::vector<CaFbCallLog> logged;
  int missed = 0;
  std::map<int, int> indicators;
  int voiceOpened = 0, voiceClosed = 0, errorTones = 0;
  std::vector<int> keyTones;
  std::vector<std::string> timers;
  int messageWaiting = -1;
  std::map<std::string, std::u16string> phonebook;  // number -> name
  std::vector<std::pair<int, int>> dateFormats;     // 12-hour flag, date order
};

class CallMgrTest : public ::testing::Test {
 public:
  static OutletLog& log();
  // Held by every send into the log and by Clear.
  static std::mutex& sentMutex();

 protected:
  void SetUp() override;
  void TearDown() override;

  // A downlink frame 38 11 20 + messages, stored and parsed, then the
  // record commands it posted run as tPhone runs them.
  int Feed(std::vector<uint8_t> messages);
  // Runs and removes the queue-0 record commands.
  void RunPhone();
  // Rozede frames sent to queue 3, as the bytes after the length byte.
  std::vector<std::vector<uint8_t>> Uplink() const;
  std::vector<Sent> On(int qid) const;
  // Makes record `index` a configured call appearance.
  void MakeCa(int index);
  // Lamps of one record by value: status and in-use.
  void Lamps(int index, int status, int inUse);
  void Clear() {
    std::lock_guard<std::mutex> g(sentMutex());
    log().sent.clear();
  }
};

// The call supervisor's DTMF string as SIPRX receives it: taken only as
// APPI_CALL_DTMF_SEND_REQ to SIPRX, its text cut into dial strings the
// dial-string task takes, in order and whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

std::vector<std::string> g_posted;
// Index of the piece that Post refuses; -1 matches no count, so everything is accepted.
int g_refuse_at = -1;

// Stands in for the dial-string task as a plain function, which is why its state is in globals
// that each case must reset.
int Post(const char* text, int length) {
  if (static_cast<int>(g_posted.size()) == g_refuse_at) return -1;
  g_posted.emplace_back(text, static_cast<size_t>(length));
  return 0;
}

// The result is the number of pieces, or -1 once a post is refused; pieces posted before the
// refusal stay posted. The 158-digit rows expect three full pieces and a remainder, which holds
// only while kCallMgrMaxDialChars is between 40 and 52.
TEST(DtmfString, CutIntoDialStringsInOrder) {
  struct Case {
    size_t digits;
    int refuse_at;
    int pieces;
    std::vector<size_t> lengths;
  };
  const size_t max = kCallMgrMaxDialChars;
  const std::vector<Case> cases = {
      {0, -1, 0, {}},
      {1, -1, 1, {1}},
      {max, -1, 1, {max}},
      {max + 1, -1, 2, {max, 1}},
      {158, -1, 4, {max, max, max, 158 - 3 * max}},
      {158, 1, -1, {max}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.digits) + " digits, refused at " + std::to_string(c.refuse_at));
    std::string text;
    // The pattern repeats every 13 characters, so swapped or lost pieces normally show up in the
    // joined text.
    for (size_t i = 0; i < c.digits; ++i) text += "0123456789*#P"[i % 13];
    g_posted.clear();
    g_refuse_at = c.refuse_at;
    EXPECT_EQ(CallMgr_DtmfStringPieces(text.data(), text.size(), Post), c.pieces);
    ASSERT_EQ(g_posted.size(), c.lengths.size());
    std::string joined;
    for (size_t i = 0; i < g_posted.size(); ++i) {
      EXPECT_EQ(g_posted[i].size(), c.lengths[i]);
      joined += g_posted[i];
    }
    // Compares against a prefix, since a refused case has delivered just the start of the text.
    EXPECT_EQ(joined, text.substr(0, joined.size()));
  }
}

// The size goes into both the header and the buffer, and the text starts at byte 12, cut to what
// fits. A size below 12 must come with an empty text, as in the header-only case.
std::vector<uint8_t> Message(RtkMessageId id, RtkProcessAddress rx, const std::string& text, uint16_t size = 172) {
  std::vector<uint8_t> m(size, 0);
  const RtkMessage h{size, RtkAddress(0, PID_SPC), rx, id};
  std::memcpy(m.data(), &h, sizeof h);
  std::memcpy(m.data() + 12, text.data(), std::min(text.size(), m.size() - 12));
  return m;
}

// Taken depends on the id and the receiver, not on the text: an empty or missing string still
// counts as taken, while a buffer too short for a header does not.
TEST(DtmfString, OnlyTheSupervisorsRequestToSiprxIsTaken) {
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"the request", Message(APPI_CALL_DTMF_SEND_REQ, RtkAddress(0, PID_SIPRX), "5890"), true},
      {"an empty string", Message(APPI_CALL_DTMF_SEND_REQ, RtkAddress(0, PID_SIPRX), ""), true},
      {"cut short: the header only", Message(APPI_CALL_DTMF_SEND_REQ, RtkAddress(0, PID_SIPRX), "", 8), true},
      {"one digit's request", Message(APPI_CALL_DTMF_REQ, RtkAddress(0, PID_SIPRX), "5"), false},
      {"to another process", Message(APPI_CALL_DTMF_SEND_REQ, RtkAddress(0, PID_MMI), "5890"), false},
      {"shorter than a header", std::vector<uint8_t>(4, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CallMgr_DtmfSendRequest(c.message.data(), c.message.size()), c.taken);
  }
  // A null message is refused even when the length looks valid.
  EXPECT_FALSE(CallMgr_DtmfSendRequest(nullptr, 172));
}

}  // namespace

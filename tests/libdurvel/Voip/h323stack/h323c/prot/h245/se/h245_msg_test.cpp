// The message services' lookups and readers on the kinds they serve and on
// others, and their refusal of a null message.
#include <gtest/gtest.h>

#include <cstring>

#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/em_h245.h"

namespace {

using Message = EmMultimediaSystemControlMessage;

// Builds zeroed messages of a chosen kind and alternative, passes them to the number lookups, type
// readers and preparers, and checks the return code as well as what is left in the output
// variables. The outputs are preset to odd values such as 99, 77 and 5, so that a value written by
// a call can be told from one it left alone. All checks share v and w and run in sequence, so an
// expectation may depend on the call before it.
Message Of(uint16_t kind, uint16_t alt) {
  Message m;
  std::memset(&m, 0, sizeof m);
  m.choice = kind;
  m.u.request.choice = alt;
  return m;
}

TEST(H245MessageServices, LookupsReadersAndNullMessages) {
  int32_t v = 99, w = 99;
  Message olc = Of(EmMultimediaSystemControlMessage_request_chosen, EmopenLogicalChannel_chosen);
  olc.u.request.u.openLogicalChannel.forwardLogicalChannelNumber = 12;
  // An open request has no sequence number: the lookup fails and still overwrites v, replacing the
  // 99 with -1.
  EXPECT_EQ(EmASN1GetMsgSqNbr(&olc, &v), EM_H245_MSG_E_INVALID_PARAM);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(EmASN1GetLCN(&olc, &v), 0u);
  EXPECT_EQ(v, 12);

  Message ack = Of(EmMultimediaSystemControlMessage_response_chosen, EmopenLogicalChannelAck_chosen);
  ack.u.response.u.openLogicalChannelAck.forwardLogicalChannelNumber = 33;
  EXPECT_EQ(EmASN1GetLCN(&ack, &v), 0u);
  EXPECT_EQ(v, 33);
  Message msd = Of(EmMultimediaSystemControlMessage_request_chosen, EmmasterSlaveDetermination_chosen);
  EXPECT_EQ(EmASN1GetLCN(&msd, &v), EM_H245_MSG_E_INVALID_PARAM);
  EXPECT_EQ(v, -1);

  Message loop = Of(EmMultimediaSystemControlMessage_request_chosen, EmmaintenanceLoopRequest_chosen);
  loop.u.request.u.maintenanceLoopRequest.type.choice = Emtype_systemLoop_chosen;
  EXPECT_EQ(EmASN1GetMLReqType(&loop, &v, &w), 0u);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(w, 0);

  Message tcsAck = Of(EmMultimediaSystemControlMessage_response_chosen, EmterminalCapabilitySetAck_chosen);
  // Success does not mean that v was written: for a message other than a reject the reader returns
  // 0 and the 77 survives.
  v = 77;
  EXPECT_EQ(EmASN1GetTCSRejCause(&tcsAck, &v), 0u);
  EXPECT_EQ(v, 77);

  Message req;
  std::memset(&req, 0, sizeof req);
  // The 55 must survive, since a system loop carries no channel number and the 9 passed below is
  // not stored.
  req.u.request.u.maintenanceLoopRequest.type.u.mediaLoop = 55;
  EXPECT_EQ(EmASN1PrepareMLReq(&req, Emtype_systemLoop_chosen, 9), 0u);
  EXPECT_EQ(req.u.request.u.maintenanceLoopRequest.type.u.mediaLoop, 55);

  // Presence masks are overwritten: what the caller marked before is gone.
  Message olc2 = Of(0, 0);
  olc2.u.request.u.openLogicalChannel.bit_mask = 0xFF;
  EXPECT_EQ(EmASN1PrepareOLC(&olc2, 3, 0), 0u);
  EXPECT_EQ(olc2.u.request.u.openLogicalChannel.bit_mask, 0);

  v = w = 5;
  // With a null message v keeps its 5, unlike the -1 written for a wrong alternative; the loop
  // reader further down zeroes both outputs instead.
  EXPECT_EQ(EmASN1GetMsgSqNbr(nullptr, &v), EM_H245_MSG_E_INVALID_PARAM);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(EmASN1PrepareTCS(nullptr, 1), EM_H245_MSG_E_INVALID_PARAM);
  EXPECT_EQ(EmASN1ExtractMSD(nullptr, &v, &w), EM_H245_MSG_E_INVALID_PARAM);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(EmASN1GetMLReqType(nullptr, &v, &w), EM_H245_MSG_E_INVALID_PARAM);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(w, 0);
}

}  // namespace

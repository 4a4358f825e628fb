// The signalling entities driven through dispatch: user primitives, the
// peer's messages routed by the maps, and timer expiries, each checked for
// its result, state, flags, primitive and the message it prepared.
#include <string>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/h245/se/h245_fixture.h"

namespace {

using namespace h245_testing;

// Runs each signalling entity through tables of steps that share one context, so every row starts
// from the state the row above it left behind. A step calls User, Receive or Expire from the
// fixture, which clear the outgoing message and the result flags before dispatch, and Run then
// compares the return code, the entity's state and the result. Received messages find their entity
// through the mapping by kind, alternative and channel number; the maintenance loop entities are
// held by the test itself and are dispatched to directly. Rows cannot be reordered or dropped
// without changing what the later ones expect.
struct Step {
  const char* what;
  std::function<uint32_t()> act;
  uint32_t code;
  int32_t state;
  uint32_t flags;
  int32_t indication;
  int32_t error;
  int sent;  // kind * 100 + alternative of the prepared message, 0: none
};

// Adds the table runner and two message builders to the fixture. The builders fill only the number
// that matters for routing or matching and leave the rest of the body zero.
class H245Entities : public H245Fixture {
 protected:
  // The entity is passed by the address of its pointer because a step may be what finds it: a
  // received message can store its target there. The pointer is therefore read only after the step
  // has run. A null pointer ends Run but not the test that called it.
  void Run(_EmH245SEContext** se, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      EXPECT_EQ(s.act(), s.code);
      ASSERT_NE(*se, nullptr);
      EXPECT_EQ((*se)->currentState, s.state);
      // For failure codes, and for codes whose top four bits are 4, only the code and the state
      // are compared. The flags, indication, error and sent columns of such rows are fillers.
      if (s.code < EM_FAILURE_THRESHOLD && (s.code >> 28) != 4) {
        EXPECT_EQ(result_.flags, s.flags);
        // The indication and error values are compared only when their flag is expected, because
        // the fixture clears the flags between steps but not these two fields, which may still
        // hold an earlier step's value.
        if (s.flags & EM_H245_RESULT_INDICATION) {
          EXPECT_EQ(result_.indication, s.indication);
        }
        if (s.flags & EM_H245_RESULT_ERROR) {
          EXPECT_EQ(result_.error, s.error);
        }
        // Sent() gives 0 unless the send flag is set, so a row without S must have 0 here. With
        // the flag, a request of alternative 3 reads as 1 * 100 + 3 = 103.
        EXPECT_EQ(Sent(), s.sent);
      }
    }
  }
  // The number is cut to eight bits, so 256 would become 0. A kind and alternative not listed here
  // yields a message whose number stays 0, so a new message type needs its own line before a test
  // can rely on the number.
  static EmMultimediaSystemControlMessage WithSq(uint16_t kind, uint16_t alt, int sq) {
    return Msg(kind, alt, [&](EmMultimediaSystemControlMessage& m) {
      const auto n = uint8_t(sq);
      if (kind == kReq && alt == EmterminalCapabilitySet_chosen) m.u.request.u.terminalCapabilitySet.sequenceNumber = n;
      if (kind == kReq && alt == EmrequestMode_chosen) m.u.request.u.requestMode.sequenceNumber = n;
      if (kind == kReq && alt == EmroundTripDelayRequest_chosen) m.u.request.u.roundTripDelayRequest.sequenceNumber = n;
      if (kind == kRsp && alt == EmterminalCapabilitySetAck_chosen) m.u.response.u.terminalCapabilitySetAck.sequenceNumber = n;
      if (kind == kRsp && alt == EmterminalCapabilitySetReject_chosen) {
        m.u.response.u.terminalCapabilitySetReject.sequenceNumber = n;
      }
      if (kind == kRsp && alt == EmrequestModeAck_chosen) m.u.response.u.requestModeAck.sequenceNumber = n;
      if (kind == kRsp && alt == EmroundTripDelayResponse_chosen) m.u.response.u.roundTripDelayResponse.sequenceNumber = n;
    });
  }
  static EmMultimediaSystemControlMessage Lcn(uint16_t kind, uint16_t alt, int lcn) {
    // The channel number is the first field of every channel message body
    // after its mask, where it has one.
    return Msg(kind, alt, [&](EmMultimediaSystemControlMessage& m) {
      if (kind == kReq && alt == EmopenLogicalChannel_chosen) m.u.request.u.openLogicalChannel.forwardLogicalChannelNumber = uint16_t(lcn);
      // Besides the number, a close request gets a source, since the zeroed body would leave that
      // CHOICE without a selected alternative. The channel close reject below gets a cause for the
      // same reason.
      if (kind == kReq && alt == EmcloseLogicalChannel_chosen) {
        m.u.request.u.closeLogicalChannel.forwardLogicalChannelNumber = uint16_t(lcn);
        m.u.request.u.closeLogicalChannel.source.choice = Emuser_chosen;
      }
      if (kind == kReq && alt == EmrequestChannelClose_chosen) m.u.request.u.requestChannelClose.forwardLogicalChannelNumber = uint16_t(lcn);
      if (kind == kRsp && alt == EmopenLogicalChannelAck_chosen) m.u.response.u.openLogicalChannelAck.forwardLogicalChannelNumber = uint16_t(lcn);
      if (kind == kRsp && alt == EmopenLogicalChannelReject_chosen) m.u.response.u.openLogicalChannelReject.forwardLogicalChannelNumber = uint16_t(lcn);
      if (kind == kRsp && alt == EmcloseLogicalChannelAck_chosen) m.u.response.u.closeLogicalChannelAck.forwardLogicalChannelNumber = uint16_t(lcn);
      if (kind == kRsp && alt == EmrequestChannelCloseAck_chosen) m.u.response.u.requestChannelCloseAck.forwardLogicalChannelNumber = uint16_t(lcn);
      if (kind == kRsp && alt == EmrequestChannelCloseReject_chosen) {
        m.u.response.u.requestChannelCloseReject.forwardLogicalChannelNumber = uint16_t(lcn);
        m.u.response.u.requestChannelCloseReject.cause.choice = 1;
      }
      if (kind == kInd && alt == EmopenLogicalChannelConfirm_chosen) m.u.indication.u.openLogicalChannelConfirm.forwardLogicalChannelNumber = uint16_t(lcn);
      if (kind == kInd && alt == EmrequestChannelCloseRelease_chosen) m.u.indication.u.requestChannelCloseRelease.forwardLogicalChannelNumber = uint16_t(lcn);
    });
  }
};

constexpr uint32_t S = EM_H245_RESULT_SEND, I = EM_H245_RESULT_INDICATION, E = EM_H245_RESULT_ERROR;

// The outgoing side idles in 200 and waits in 201. Its first request carries number 1, so an
// answer numbered 0 is an error that leaves it waiting, while the answer numbered 1 completes it.
// The same answer arriving once more is a no-op. A second request during the wait is refused, and
// an expiry sends message 404 and returns to 200.
TEST_F(H245Entities, CapabilityExchangeBothWays) {
  _EmH245SEContext* o = &h_.ocese.se;
  Run(&o, {
              {"request", [&] { return User(o, EM_H245_OCESE_STIM_TRAN_REQ); }, 0, 201, S, 0, 0, 103},
              {"ack of another request", [&] { return Receive(WithSq(kRsp, 4, 0)); }, EM_H245_E_OCESE_SEQUENCE, 201, 0, 0, 0, 0},
              {"ack", [&] { return Receive(WithSq(kRsp, 4, 1)); }, 0, 200, I, 200, 0, 0},
              {"late ack", [&] { return Receive(WithSq(kRsp, 4, 1)); }, EmH245Noop(1), 200, 0, 0, 0, 0},
              {"second request", [&] { return User(o, EM_H245_OCESE_STIM_TRAN_REQ); }, 0, 201, S, 0, 0, 103},
              {"request while pending", [&] { return User(o, EM_H245_OCESE_STIM_TRAN_REQ); }, EmH245InvalidStimulus(1), 201, 0, 0, 0, 0},
              {"T101", [&] { return Expire(o); }, 0, 200, S | I, 201, 0, 404},
              {"T101 when idle", [&] { return Expire(o); }, EmH245InvalidStimulus(1), 200, 0, 0, 0, 0},
          });
  // Two timers for two accepted requests: the one refused while pending must not have started a
  // third.
  EXPECT_EQ(T().started, (std::vector<uint32_t>{200, 200}));
  EXPECT_EQ(reinterpret_cast<EmH245OCESEContext*>(o)->rejectSource, 2);

  // The incoming side idles in 250 and waits for the user in 251. Set 8 arriving before the user
  // has answered set 7 keeps the state at 251 but is reported as 252 instead of 250, so the user
  // can tell a replacement from a first set. A release from the peer ends the wait without
  // anything being sent.
  _EmH245SEContext* in = &h_.icese.se;
  Run(&in, {
               {"capabilities", [&] { return Receive(WithSq(kReq, 3, 7)); }, 0, 251, I, 250, 0, 0},
               {"newer capabilities", [&] { return Receive(WithSq(kReq, 3, 8)); }, 0, 251, I, 252, 0, 0},
               {"user accepts", [&] { return User(in, EM_H245_ICESE_STIM_TRAN_RSP); }, 0, 250, S, 0, 0, 204},
               {"user rejects when idle", [&] { return User(in, EM_H245_ICESE_STIM_REJ_REQ); }, EmH245InvalidStimulus(2), 250, 0, 0, 0, 0},
               {"capabilities", [&] { return Receive(WithSq(kReq, 3, 9)); }, 0, 251, I, 250, 0, 0},
               {"release", [&] { return Receive(Msg(kInd, EmterminalCapabilitySetRelease_chosen)); }, 0, 250, I, 251, 0, 0},
           });
}

TEST_F(H245Entities, CapabilitySetNumbersRunOneTo254ThenZero) {
  _EmH245SEContext* o = &h_.ocese.se;
  // Each round must be acknowledged, or the next request would be refused as still pending. Rounds
  // 1 to 254 use their own number, round 255 uses 0 and round 256 uses 1, so the value 255 is
  // skipped although it would fit in the byte.
  for (int n = 1; n <= 256; ++n) {
    ASSERT_EQ(User(o, EM_H245_OCESE_STIM_TRAN_REQ), 0u);
    int sq = out_.u.request.u.terminalCapabilitySet.sequenceNumber;
    if (n == 255) {
      EXPECT_EQ(sq, 0);
    }
    if (n == 256) {
      EXPECT_EQ(sq, 1);
    }
    ASSERT_EQ(Receive(WithSq(kRsp, 4, sq)), 0u);
  }
  ASSERT_EQ(User(o, EM_H245_OCESE_STIM_TRAN_REQ), 0u);
  // A reference into the fixture's outgoing message, which the next User, Receive or Expire
  // clears. The count is asserted before the elements are read, since index 5 needs six of them.
  const auto& tcs = out_.u.request.u.terminalCapabilitySet;
  ASSERT_EQ(tcs.protocolIdentifier.count, 6);
  EXPECT_EQ(tcs.protocolIdentifier.value[3], 245u);
  EXPECT_EQ(tcs.protocolIdentifier.value[5], 3u);
  EXPECT_EQ(tcs.bit_mask, 0);
}

TEST_F(H245Entities, MasterSlaveDetermination) {
  _EmH245SEContext* m = &h_.msdse.se;
  // The cast relies on se lying at the very start of the entity's own context; a member put before
  // it would make c point to the wrong place.
  auto* c = reinterpret_cast<EmH245MSDSEContext*>(m);
  auto msd = [&](int type, uint32_t sdn) {
    return Msg(kReq, EmmasterSlaveDetermination_chosen, [&](EmMultimediaSystemControlMessage& x) {
      x.u.request.u.masterSlaveDetermination.terminalType = uint8_t(type);
      x.u.request.u.masterSlaveDetermination.statusDeterminationNumber = sdn;
    });
  };
  // The decision tells its receiver which role it has: 1 is accepted after a peer of lower type
  // made this side master, and refused after a higher one.
  auto ack = [&](int decision) {
    return Msg(kRsp, EmmasterSlaveDeterminationAck_chosen, [&](EmMultimediaSystemControlMessage& x) {
      x.u.response.u.masterSlaveDeterminationAck.decision.choice = uint16_t(decision);
    });
  };
  // The fixture gave this side terminal type 50, so a peer of type 40 loses and one of type 60
  // wins. Equal types are decided by the 24-bit numbers, and a distance of 0 or exactly 0x800000
  // has no winner and is answered with reject 203. The lambdas read c->sdn when their step runs,
  // so they use the number current at that moment. An expiry while offering sends 403, one while
  // answering sends nothing.
  Run(&m, {
              {"offer", [&] { return User(m, EM_H245_MSDSE_STIM_DET_REQ); }, 0, 51, S, 0, 0, 102},
              {"peer says we are master", [&] { return Receive(ack(1)); }, 0, 50, S | I, 52, 0, 202},
              {"lower peer offer", [&] { return Receive(msd(40, 5)); }, 0, 52, S | I, 50, 0, 202},
              {"peer agrees", [&] { return Receive(ack(1)); }, 0, 50, I, 52, 0, 0},
              {"higher peer offer", [&] { return Receive(msd(60, 5)); }, 0, 52, S | I, 50, 0, 202},
              {"peer disagrees", [&] { return Receive(ack(1)); }, 0, 50, I | E, 51, 53, 0},
              {"same numbers", [&] { return Receive(msd(50, uint32_t(c->sdn))); }, 0, 50, S, 0, 0, 203},
              {"half a cycle apart", [&] { return Receive(msd(50, uint32_t((c->sdn + 0x800000) & 0xFFFFFF))); }, 0, 50, S, 0, 0, 203},
              {"offer", [&] { return User(m, EM_H245_MSDSE_STIM_DET_REQ); }, 0, 51, S, 0, 0, 102},
              {"T106 while offering", [&] { return Expire(m); }, 0, 50, S | I | E, 51, 50, 403},
              {"lower peer offer", [&] { return Receive(msd(1, 1)); }, 0, 52, S | I, 50, 0, 202},
              {"T106 while answering", [&] { return Expire(m); }, 0, 50, I | E, 51, 50, 0},
          });
  EXPECT_EQ(c->status, 1);
  EXPECT_EQ(out_.choice, 0);  // nothing prepared by the last expiry

  // Numbers are compared around the 24-bit wrap. From 0xFFFFF0 to 0x10 is 0x20 steps modulo
  // 0x1000000, less than half a cycle, so this side becomes master (status 1) and tells the peer
  // 2. A plain comparison would see 0x10 as the smaller number and could decide the other way.
  c->sdn = 0xFFFFF0;
  ASSERT_EQ(Receive(msd(50, 0x10)), 0u);
  EXPECT_EQ(c->status, 1);
  EXPECT_EQ(out_.u.response.u.masterSlaveDeterminationAck.decision.choice, 2);
}

TEST_F(H245Entities, MasterSlaveRetriesEndAfterTheLimit) {
  _EmH245SEContext* m = &h_.msdse.se;
  auto* c = reinterpret_cast<EmH245MSDSEContext*>(m);
  const int32_t type = c->terminalType;
  ASSERT_EQ(User(m, EM_H245_MSDSE_STIM_DET_REQ), 0u);
  // Each of the first three rejects triggers a fresh offer, and the entity stays in 51. The offer
  // must carry the number now stored in the context, because the peer's answer is weighed against
  // that one, and it must fit in 24 bits.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Receive(Msg(kRsp, EmmasterSlaveDeterminationReject_chosen)), 0u);
    EXPECT_EQ(m->currentState, 51);
    EXPECT_EQ(Sent(), 102);
    EXPECT_EQ(out_.u.request.u.masterSlaveDetermination.statusDeterminationNumber, uint32_t(c->sdn));
    EXPECT_LE(c->sdn, 0xFFFFFF);
  }
  // The fourth reject ends it: with the user's own offer and three repeats, four offers have gone
  // out. The user gets error 54 and nothing more is sent.
  ASSERT_EQ(Receive(Msg(kRsp, EmmasterSlaveDeterminationReject_chosen)), 0u);
  EXPECT_EQ(m->currentState, 50);
  EXPECT_EQ(result_.flags, I | E);
  EXPECT_EQ(result_.error, 54);
  // A reset returns the entity to its start but must keep the terminal type given at
  // initialization, hence the copy taken at the top.
  ASSERT_EQ(User(m, EM_H245_MSDSE_STIM_RESET_FSM), 0u);
  EXPECT_EQ(c->terminalType, type);
}

TEST_F(H245Entities, OutgoingChannels) {
  _EmH245SEContext* o = nullptr;
  ASSERT_EQ(EmH245AllocateLCSE(&h_, EM_H245_SE_OLCSE, &o), 0u);
  // Initialization ties the slot to channel 5. Only then can the peer's answers for channel 5 be
  // routed to it, so it has to follow the allocation and precede the first received message.
  ASSERT_EQ(EmH245OLCSEInitContext(o, 5), 0u);
  // States run from 100 (released) through 101 (opening) and 102 (open) to 103 (closing). A
  // channel that gets no answer to its opening skips 103: it sends the close request, reports the
  // error and is released at once.
  Run(&o, {
              {"open", [&] { return User(o, EM_H245_OLCSE_STIM_EST_REQ); }, 0, 101, S, 0, 0, 104},
              {"acknowledged", [&] { return Receive(Lcn(kRsp, EmopenLogicalChannelAck_chosen, 5)); }, 0, 102, I, 100, 0, 0},
              {"open again", [&] { return User(o, EM_H245_OLCSE_STIM_EST_REQ); }, EmH245InvalidStimulus(4), 102, 0, 0, 0, 0},
              {"close", [&] { return User(o, EM_H245_OLCSE_STIM_REL_REQ); }, 0, 103, S, 0, 0, 105},
              {"closed", [&] { return Receive(Lcn(kRsp, EmcloseLogicalChannelAck_chosen, 5)); }, 0, 100, I, 101, 0, 0},
              {"open", [&] { return User(o, EM_H245_OLCSE_STIM_EST_REQ); }, 0, 101, S, 0, 0, 104},
              {"no answer", [&] { return Expire(o); }, 0, 100, S | I | E, 102, 101, 105},
          });
  // The close after the expiry names the entity as its source, not the user, who did not ask for
  // it.
  EXPECT_EQ(out_.u.request.u.closeLogicalChannel.source.choice, Emlcse_chosen);
  EXPECT_EQ(reinterpret_cast<EmH245OLCSEContext*>(o)->releaseCause, -1);

  // Answers for channels nobody opened.
  _EmH245SEContext* stray = nullptr;
  // A stray open acknowledgement returns 0, and only the error flag tells the caller that
  // something was wrong, so checking the return code alone would miss it. A stray close
  // acknowledgement is just a no-op.
  EXPECT_EQ(Receive(Lcn(kRsp, EmopenLogicalChannelAck_chosen, 40), &stray), 0u);
  EXPECT_EQ(result_.flags, E);
  EXPECT_EQ(result_.error, 100);
  EXPECT_EQ(Receive(Lcn(kRsp, EmcloseLogicalChannelAck_chosen, 41)), EmH245Noop(4));

  // The two-way entity takes the same stimulus as the one-way one, but on the acknowledgement it
  // also sends confirmation 405, which the peer's side waits for.
  _EmH245SEContext* b = nullptr;
  ASSERT_EQ(EmH245AllocateLCSE(&h_, EM_H245_SE_OBLCSE, &b), 0u);
  ASSERT_EQ(EmH245OBLCSEInitContext(b, 7), 0u);
  Run(&b, {
              {"open both ways", [&] { return User(b, EM_H245_OLCSE_STIM_EST_REQ); }, 0, 101, S, 0, 0, 104},
              {"acknowledged and confirmed", [&] { return Receive(Lcn(kRsp, EmopenLogicalChannelAck_chosen, 7)); }, 0, 102, S | I, 100, 0, 405},
          });
}

TEST_F(H245Entities, IncomingChannels) {
  _EmH245SEContext* in = nullptr;
  // Nothing is allocated beforehand: the peer's open makes the mapping supply an entity, which
  // lands in `in`. The presence bit of the reverse parameters decides between the one-way and the
  // two-way type.
  auto open = [&](int lcn, bool both) {
    auto m = Lcn(kReq, EmopenLogicalChannel_chosen, lcn);
    if (both) m.u.request.u.openLogicalChannel.bit_mask = EmOpenLogicalChannel_reverseLogicalChannelParameters_present;
    return Receive(m, &in);
  };
  ASSERT_EQ(open(9, false), 0u);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->seType, EM_H245_SE_ILCSE);
  // The first step does nothing and returns 0, so Run checks the result left by the open above.
  // Opening an established channel again goes back to waiting for the user and is reported as 152
  // rather than 150. A close for a channel already released is still acknowledged with 208, but
  // the user is not told again.
  Run(&in, {
               {"reported", [] { return 0u; }, 0, 151, I, 150, 0, 0},
               {"accepted", [&] { return User(in, EM_H245_ILCSE_STIM_EST_RESP); }, 0, 152, S, 0, 0, 206},
               {"opened again", [&] { return open(9, false); }, 0, 151, I, 152, 0, 0},
               {"closed", [&] { return Receive(Lcn(kReq, EmcloseLogicalChannel_chosen, 9)); }, 0, 150, S | I, 151, 0, 208},
               {"closed when released", [&] { return Receive(Lcn(kReq, EmcloseLogicalChannel_chosen, 9)); }, 0, 150, S, 0, 0, 208},
           });

  _EmH245SEContext* bi = nullptr;
  ASSERT_EQ(open(11, true), 0u);
  // Run follows this copy, while later opens write to `in`. The repeated open of channel 11 must
  // therefore reach the same entity, or the state checked through bi would not change.
  bi = in;
  EXPECT_EQ(bi->seType, EM_H245_SE_IBLCSE);
  // Accepting leads to 153, where the entity waits for the peer's confirmation, and only that
  // leads to 152. If it does not come, the channel is released with an error and nothing is sent;
  // a confirmation after that changes nothing.
  Run(&bi, {
               {"accepted", [&] { return User(bi, EM_H245_ILCSE_STIM_EST_RESP); }, 0, 153, S, 0, 0, 206},
               {"confirmed", [&] { return Receive(Lcn(kInd, EmopenLogicalChannelConfirm_chosen, 11)); }, 0, 152, I, 153, 0, 0},
               {"opened again", [&] { return open(11, true); }, 0, 151, I, 152, 0, 0},
               {"accepted", [&] { return User(bi, EM_H245_ILCSE_STIM_EST_RESP); }, 0, 153, S, 0, 0, 206},
               {"no confirmation", [&] { return Expire(bi); }, 0, 150, I | E, 151, 151, 0},
               {"late confirmation", [&] { return Receive(Lcn(kInd, EmopenLogicalChannelConfirm_chosen, 11)); }, EmH245Noop(5), 150, 0, 0, 0, 0},
           });
  EXPECT_EQ(out_.choice, 0);
}

TEST_F(H245Entities, ChannelPoolLimitsAndRoutingErrors) {
  _EmH245SEContext* s = nullptr;
  EXPECT_EQ(EmH245AllocateLCSE(&h_, EM_H245_SE_MSDSE, &s), EM_H245_E_INVALID_PARAM);
  // Fills every slot, giving channel 100 + i to slot i. From then on both a local allocation and a
  // peer's open fail with the same code, and the output pointer is nulled rather than left at the
  // last entity.
  for (int i = 0; i < EM_H245_LCSE_SLOTS; ++i) {
    ASSERT_EQ(EmH245AllocateLCSE(&h_, EM_H245_SE_OLCSE, &s), 0u);
    EmH245OLCSEInitContext(s, 100 + i);
  }
  EXPECT_EQ(EmH245AllocateLCSE(&h_, EM_H245_SE_OLCSE, &s), EM_H245_E_NO_LCSE);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(Receive(Lcn(kReq, EmopenLogicalChannel_chosen, 3)), EM_H245_E_NO_LCSE);
  // Channel 104 is the fifth one set up above. Once freed it can no longer be found by its number.
  ASSERT_EQ(EmH245FindLCSE(&h_, EM_H245_SE_OLCSE, 104, &s), 0u);
  EXPECT_EQ(EmH245FreeLCSE(&h_, s), 0u);
  EXPECT_EQ(EmH245FindLCSE(&h_, EM_H245_SE_OLCSE, 104, &s), EM_H245_E_LCSE_NOT_FOUND);

  // Alternative 14 and kind 5 are rejected as invalid, whereas a nonstandard request is a known
  // message that merely belongs to no entity, and it has a code of its own so that the caller can
  // handle it separately.
  EXPECT_EQ(Receive(Msg(kReq, 14)), EM_H245_E_INVALID_MESSAGE);
  EXPECT_EQ(Receive(Msg(kReq, EmRequestMessage_nonStandard_chosen)), EM_H245_N_NOT_SE_MESSAGE);
  EXPECT_EQ(Receive(Msg(5, 1)), EM_H245_E_INVALID_MESSAGE);
  int32_t type = 0;
  // Starts as a non-null dummy so the check below proves that the mapping wrote null. For a
  // maintenance loop request the mapping reports the type but no entity, since the caller has to
  // supply that context.
  _EmH245SEContext* se = reinterpret_cast<_EmH245SEContext*>(1);
  in_ = Msg(kReq, EmmaintenanceLoopRequest_chosen);
  _EmH245Msg holder{&in_, sizeof in_};
  EXPECT_EQ(EmH245MapToSEType(&h_, &holder, &type, &se), 0u);
  EXPECT_EQ(type, EM_H245_SE_IMLSE);
  EXPECT_EQ(se, nullptr);
  // A stopped timer is not stopped again.
  EXPECT_EQ(EmH245SEStopTimer(&h_, &h_.rtdse.se, nullptr, 0), 0u);
  EXPECT_EQ(T().stops, 0);
}

TEST_F(H245Entities, ModeRequestsChannelClosesAndRoundTrips) {
  _EmH245SEContext* om = &h_.omrse.se;
  // Unlike the capability exchange, a new mode request during the wait is allowed and replaces the
  // older one. It carries number 2, so an answer numbered 1 is ignored and only the answer to the
  // newer request completes it.
  Run(&om, {
               {"request", [&] { return User(om, EM_H245_OMRSE_STIM_TRAN_REQ); }, 0, 401, S, 0, 0, 109},
               {"newer request", [&] { return User(om, EM_H245_OMRSE_STIM_TRAN_REQ); }, 0, 401, S, 0, 0, 109},
               {"answer to the older", [&] { return Receive(WithSq(kRsp, EmrequestModeAck_chosen, 1)); }, EmH245Noop(9), 401, 0, 0, 0, 0},
               {"answer", [&] { return Receive(WithSq(kRsp, EmrequestModeAck_chosen, 2)); }, 0, 400, I, 400, 0, 0},
           });
  _EmH245SEContext* im = &h_.imrse.se;
  Run(&im, {
               {"mode asked", [&] { return Receive(WithSq(kReq, EmrequestMode_chosen, 4)); }, 0, 451, I, 450, 0, 0},
               {"refused", [&] { return User(im, EM_H245_IMRSE_STIM_REJ_REQ); }, 0, 450, S, 0, 0, 216},
           });
  // The refusal must repeat the number of the peer's request, 4, since the peer matches answers by
  // it.
  EXPECT_EQ(out_.u.response.u.requestModeReject.sequenceNumber, 4);

  _EmH245SEContext* oc = nullptr;
  ASSERT_EQ(EmH245AllocateLCSE(&h_, EM_H245_SE_OCLCSE, &oc), 0u);
  EmH245OCLCSEInitContext(oc, 12);
  Run(&oc, {
               {"ask to close", [&] { return User(oc, EM_H245_OCLCSE_STIM_CLOSE_REQ); }, 0, 301, S, 0, 0, 106},
               {"refused", [&] { return Receive(Lcn(kRsp, EmrequestChannelCloseReject_chosen, 12)); }, 0, 300, I, 301, 0, 0},
           });
  // A release for a channel nobody asked about meets a fresh entity.
  _EmH245SEContext* ic = nullptr;
  EXPECT_EQ(Receive(Lcn(kInd, EmrequestChannelCloseRelease_chosen, 13), &ic), EmH245Noop(7));
  // The release above left its entity in a slot, so that is given back. ic then points to a freed
  // slot until the first step below stores the new entity, which Run allows because it reads the
  // pointer only after the step.
  EmH245FreeLCSE(&h_, ic);
  Run(&ic, {
               {"close asked", [&] { return Receive(Lcn(kReq, EmrequestChannelClose_chosen, 13), &ic); }, 0, 351, I, 350, 0, 0},
               {"closing", [&] { return User(ic, EM_H245_ICLCSE_STIM_CLOSE_RES); }, 0, 350, S, 0, 0, 209},
           });

  // Round trip: 10.900 s out, 12.800 s back.
  static EmSystemTime now{10, 900};
  EmUserServices user{};
  user.FnGetSystemTime = [](EmSystemTime* t) {
    *t = now;
    return 0;
  };
  ASSERT_EQ(EmSetUserServices(&user), 0u);
  _EmH245SEContext* rt = &h_.rtdse.se;
  // A request from the peer is answered in the middle of this side's own measurement without
  // disturbing it: the state stays 501 and the later answer still counts.
  Run(&rt, {
               {"measure", [&] { return User(rt, EM_H245_RTDSE_STIM_TRAN_REQ); }, 0, 501, S, 0, 0, 110},
               {"peer measures too", [&] { return Receive(WithSq(kReq, EmroundTripDelayRequest_chosen, 77)); }, 0, 501, S, 0, 0, 217},
               {"answer", [&] {
                  now = {12, 800};
                  return Receive(WithSq(kRsp, EmroundTripDelayResponse_chosen, 1));
                }, 0, 500, I, 500, 0, 0},
           });
  auto* r = reinterpret_cast<EmH245RTDSEContext*>(rt);
  // Seconds and milliseconds are subtracted separately with no borrow: 12 - 10 = 2 and 800 - 900 =
  // -100, together 1.9 seconds. Whoever reads the delay has to add both parts and expect a
  // negative one.
  EXPECT_EQ(r->delaySeconds, 2);
  EXPECT_EQ(r->delayMilliseconds, -100);
  // The clock callback is set for the whole library, not for this context, so it is removed before
  // other tests run.
  EmUserServices none{};
  EmSetUserServices(&none);
}

TEST_F(H245Entities, MaintenanceLoops) {
  EmH245OMLSEContext om{};
  _EmH245SEContext* o = &om.se;
  ASSERT_EQ(EmH245OMLSEInitContext(o, Emtype_mediaLoop_chosen, 7), 0u);
  // Receive cannot be used here, because the mapping yields no entity for these messages and it
  // would return 0 without dispatching. The lambda clears the outgoing message and the flags
  // itself, as Receive does.
  auto rsp = [&](uint16_t alt) {
    in_ = Msg(kRsp, alt);
    _EmH245Msg holder{&in_, sizeof in_};
    std::memset(&out_, 0, sizeof out_);
    result_.flags = 0;
    return EmH245ProcMessage(&h_, o, &holder, nullptr, 0, 0, &result_);
  };
  // With no answer, the entity sends off command 302 along with the error, while a reject that
  // arrives when already looped reports an error and sends nothing. A repeated acknowledgement is
  // a no-op.
  Run(&o, {
              {"loop asked", [&] { return User(o, EM_H245_OMLSE_STIM_LOOP_REQ); }, 0, 551, S, 0, 0, 111},
              {"no answer", [&] { return Expire(o); }, 0, 550, S | I | E, 552, 551, 302},
              {"loop asked", [&] { return User(o, EM_H245_OMLSE_STIM_LOOP_REQ); }, 0, 551, S, 0, 0, 111},
              {"looped", [&] { return rsp(EmmaintenanceLoopAck_chosen); }, 0, 552, I, 550, 0, 0},
              {"looped again", [&] { return rsp(EmmaintenanceLoopAck_chosen); }, EmH245Noop(12), 552, 0, 0, 0, 0},
              {"rejected while looped", [&] { return rsp(EmmaintenanceLoopReject_chosen); }, 0, 550, I | E, 552, 550, 0},
          });

  EmH245IMLSEContext im{};
  _EmH245SEContext* i = &im.se;
  ASSERT_EQ(EmH245IMLSEInitContext(i, 3), 0u);
  // The type matters only for a request; the off command ignores it and keeps its zeroed body.
  auto req = [&](uint16_t kind, uint16_t alt, int type) {
    in_ = Msg(kind, alt, [&](EmMultimediaSystemControlMessage& m) {
      if (kind == kReq) {
        m.u.request.u.maintenanceLoopRequest.type.choice = uint16_t(type);
        m.u.request.u.maintenanceLoopRequest.type.u.logicalChannelLoop = 9;
      }
    });
    _EmH245Msg holder{&in_, sizeof in_};
    std::memset(&out_, 0, sizeof out_);
    result_.flags = 0;
    return EmH245ProcMessage(&h_, i, &holder, nullptr, 0, 0, &result_);
  };
  Run(&i, {
              {"off when not looped", [&] { return req(kCmd, EmmaintenanceLoopOffCommand_chosen, 0); }, EmH245Noop(11), 600, 0, 0, 0, 0},
              {"loop asked", [&] { return req(kReq, EmmaintenanceLoopRequest_chosen, Emtype_logicalChannelLoop_chosen); }, 0, 601, I, 600, 0, 0},
              {"looped", [&] { return User(i, EM_H245_IMLSE_STIM_LOOP_RSP); }, 0, 602, S, 0, 0, 218},
              {"asked again", [&] { return req(kReq, EmmaintenanceLoopRequest_chosen, Emtype_systemLoop_chosen); }, 0, 601, I, 602, 0, 0},
              {"refused", [&] { return User(i, EM_H245_IMLSE_STIM_REL_REQ); }, 0, 600, S, 0, 0, 219},
          });
  // The entity has seen two requests, first for a logical channel loop and then for a system loop.
  // The refusal must name the latest one.
  EXPECT_EQ(out_.u.response.u.maintenanceLoopReject.type.choice, Emtype_systemLoop_chosen);
}

TEST_F(H245Entities, FailedCallbacksLeaveTheState) {
  // The failure codes are arbitrary but distinct, so the checks show that the callback's own code
  // reaches the caller unchanged. If the timer cannot be started, the entity stays idle with no
  // timer recorded, and the same request works once the callback recovers.
  T().failStart = 0xC5001234;
  _EmH245SEContext* o = &h_.ocese.se;
  EXPECT_EQ(User(o, EM_H245_OCESE_STIM_TRAN_REQ), 0xC5001234u);
  EXPECT_EQ(o->currentState, 200);
  EXPECT_EQ(o->timerId, 0u);
  T().failStart = 0;
  ASSERT_EQ(User(o, EM_H245_OCESE_STIM_TRAN_REQ), 0u);
  // A reset has to stop the running timer first. When that fails the entity stays in 201, still
  // waiting, instead of going idle with a timer that could fire later.
  T().failStop = 0xC5005678;
  EXPECT_EQ(User(o, EM_H245_OCESE_STIM_RESET_FSM), 0xC5005678u);  // the capability exchange keeps its request
  EXPECT_EQ(o->currentState, 201);
  // Without a place for the outgoing message the request is refused and the state stays 500. The
  // stop failure is cleared as well, so that it cannot be the cause.
  result_.outMsg = nullptr;
  T().failStop = 0;
  EXPECT_EQ(User(&h_.rtdse.se, EM_H245_RTDSE_STIM_TRAN_REQ), EM_H245_MSG_E_INVALID_PARAM);
  EXPECT_EQ(h_.rtdse.se.currentState, 500);
  EXPECT_EQ(EmH245UserRequest(&h_, o, 999, nullptr, 0, 0, &result_), EM_H245_E_INVALID_PARAM);
  EXPECT_EQ(EmH245UserRequest(&h_, o, EM_H245_OCESE_STIM_TRAN_REQ, nullptr, 0, 0, nullptr), EM_H245_E_INVALID_PARAM);
}

}  // namespace

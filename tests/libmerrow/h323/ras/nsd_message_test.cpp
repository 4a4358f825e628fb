// NsdMessage: identifiers, encoding through a parameter or a caller's
// buffer, and the copy rules of a received message. Each copied list must
// outlive the decoded value (AddressSanitizer checks the reads).
#include "libmerrow/h323/ras/nsd_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Fixture that brings settings, identifier table and log to one known state before a test and
// holds the octets of a received parameter. Tests build a value, turn it into a parameter with
// Received, run an NsdMessage over it and compare the copy.
class NsdMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test may leave other arcs behind, so the defaults are put back here, ahead of initialize.
    // Tests that compare identifiers rely on kHalDefaultVendorArcB appearing in them.
    mHAL_cfg_setVendorArcs(kHalDefaultVendorArcA, kHalDefaultVendorArcB);
    ASSERT_EQ(NsdMessage::initialize(), 0);
    // The extension, the password and terminal service 0 are deliberate starting values: the
    // forgetExtPwd test can only show that they were cleared, and the service set to 1, if they
    // differ beforehand.
    ASSERT_EQ(mHAL_cfg_setExtension("4711"), 0);
    ASSERT_EQ(mHAL_cfg_setPassword("s3cret"), 0);
    mHAL_ras_SetTerminalService(0);
    // Cleared last, so that lines written by the set-up itself, or by an earlier test, cannot
    // satisfy Logged.
    merrow_test::ClearSyslogLines();
  }
  void TearDown() override { NsdMessage::terminate(); }

  // A received parameter identified by H225EXT_OID carrying `v`.
  EmNonStandardParameter Received(const H225eNonStandardDataMessage& v) {
    // There is one wire_ per test, so a further call invalidates the data of the parameter
    // returned before. Tests that call Received several times finish with one message before they
    // ask for the next.
    wire_.clear();
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    EXPECT_EQ(plat::asn1::Encode(*h225ext.pdus[H225E_NonStandardDataMessage_PDU], &v, &wire_), 0);
    EmNonStandardParameter p{};
    p.nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
    p.nonStandardIdentifier.u.object = H225EXT_OID;
    p.data.length = static_cast<uint32_t>(wire_.size());
    // The parameter borrows the octets and owns nothing. It may be decoded only while wire_ is
    // neither resized nor reassigned.
    p.data.value = wire_.data();
    return p;
  }

  // The whole line must match, including the leading "Voip/8: " with its level. For a line with a
  // variable tail, compare by prefix instead, as the encoding test does.
  static bool Logged(const std::string& line) {
    for (const std::string& l : merrow_test::SyslogLines()) {
      if (l == line) return true;
    }
    return false;
  }

  // A member rather than a local of Received, because the returned parameter points into it and is
  // decoded after Received has returned.
  std::vector<uint8_t> wire_;
};

// Copying into a vector makes EXPECT_EQ compare the number of arcs as well as their values, where
// comparing Em_ObjectID pointers would say nothing about the contents.
std::vector<uint32_t> Arcs(const Em_ObjectID& oid) {
  return std::vector<uint32_t>(oid.value, oid.value + oid.count);
}

// ---- identifiers

TEST_F(NsdMessageTest, ParametersForRasAndQ931CarryTheirIdentifiers) {
  // The parameter starts zeroed, so a choice of object afterwards can only come from the
  // constructor, which writes the identifier into the caller's parameter before anything is
  // encoded.
  EmNonStandardParameter ras{};
  NsdMessage a(ras);
  ASSERT_EQ(ras.nonStandardIdentifier.choice, EmNonStandardIdentifier_object_chosen);
  EXPECT_EQ(Arcs(ras.nonStandardIdentifier.u.object),
            (std::vector<uint32_t>{2, 16, 840, 1, kHalDefaultVendorArcB, 4, 2, 1}));

  EmNonStandardParameter q931{};
  // The second argument selects the entry of the identifier table. Entry 8 has nine arcs, ending
  // in 4, 7, 1, 2, and is the information message identifier that the acceptance test takes as
  // valid.
  NsdMessage b(q931, 8);
  EXPECT_EQ(Arcs(q931.nonStandardIdentifier.u.object),
            (std::vector<uint32_t>{2, 16, 840, 1, kHalDefaultVendorArcB, 4, 7, 1, 2}));

  EmNonStandardParameter beyond{};
  // kHalOidTableSize is the first index past the table. The constructor must then leave the
  // parameter untouched, so the choice keeps its initial 0.
  NsdMessage c(beyond, kHalOidTableSize);
  EXPECT_EQ(beyond.nonStandardIdentifier.choice, 0);
}

TEST_F(NsdMessageTest, VendorArcComesFromTheSettings) {
  mHAL_cfg_setVendorArcs(77, 99);
  // SetUp has already run initialize with the default arcs; running it again after the change is
  // what this test relies on to see 77 and 99 in the identifiers.
  ASSERT_EQ(NsdMessage::initialize(), 0);
  EmNonStandardParameter p{};
  NsdMessage m(p);
  EXPECT_EQ(Arcs(p.nonStandardIdentifier.u.object),
            (std::vector<uint32_t>{2, 16, 840, 1, 99, 4, 2, 1}));
  // The two vendor arcs go to different entries: 99, the second setting, stands in the identifier
  // of an outgoing parameter, while entry 1 carries 77, the first. Checking both catches swapped
  // arguments.
  EXPECT_EQ(Arcs(*mHAL_ras_OidTableEntry(1)), (std::vector<uint32_t>{2, 16, 840, 1, 77, 1, 3}));
}

TEST_F(NsdMessageTest, ReceivedIdentifierDecidesAcceptance) {
  const uint32_t b = kHalDefaultVendorArcB;
  // This local array hides the global h225ext inside this body only. Received is a member function
  // and still encodes with the global one.
  uint32_t h225ext[] = {2, 16, 840, 1, b, 4, 2, 1};
  uint32_t infoMsg[] = {2, 16, 840, 1, b, 4, 7, 1, 2};
  // The refused identifiers are near misses. This one has eight arcs like h225ext and differs only
  // in the last, 10 against 1; the next agrees in its seven arcs but lacks the eighth. A
  // comparison must therefore cover both the length and the last arc.
  uint32_t profile[] = {2, 16, 840, 1, b, 4, 2, 10};
  uint32_t shorter[] = {2, 16, 840, 1, b, 4, 2};
  struct Case {
    const char* what;
    uint16_t choice;
    Em_ObjectID oid;
    int result;
  } cases[] = {
      {"h225ext", EmNonStandardIdentifier_object_chosen, {8, h225ext}, 0},
      {"information message", EmNonStandardIdentifier_object_chosen, {9, infoMsg}, 0},
      {"security profile", EmNonStandardIdentifier_object_chosen, {8, profile}, -1},
      {"prefix", EmNonStandardIdentifier_object_chosen, {7, shorter}, -1},
      {"h221 code", EmNonStandardIdentifier_h221NonStandard_chosen, {0, nullptr}, -1},
  };
  H225eNonStandardDataMessage v{};
  v.choice = H225emaintAdmin_chosen;
  v.u.maintAdmin.choice = H225esyslogSeverity_chosen;
  v.u.maintAdmin.u.syslogSeverity = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The payload is the same well-formed message in each row, so a refusal can only be due to the
    // identifier.
    EmNonStandardParameter p = Received(v);
    // The identifier is a tagged union, so it is emptied before another alternative is filled in;
    // otherwise the object pointer written by Received could remain under the h221 choice.
    p.nonStandardIdentifier = {};
    p.nonStandardIdentifier.choice = c.choice;
    if (c.choice == EmNonStandardIdentifier_object_chosen) {
      p.nonStandardIdentifier.u.object = c.oid;
    } else {
      p.nonStandardIdentifier.u.h221NonStandard.t35CountryCode = 181;
    }
    // 99 is neither of the expected results, which proves that the constructor writes the variable
    // in both the accepting and the refusing case.
    int result = 99;
    NsdMessage m(p, result);
    EXPECT_EQ(result, c.result);
    // A refusal in the constructor is remembered: ProcIncomingMsg returns the same -1 and leaves
    // choice at 0, although the data itself could be decoded.
    EXPECT_EQ(m.ProcIncomingMsg(), c.result);
    EXPECT_EQ(m.choice, c.result == 0 ? H225emaintAdmin_chosen : 0);
  }
}

// ---- encoding

TEST_F(NsdMessageTest, EncodesIntoTheParameterAndDecodesThroughIt) {
  EmNonStandardParameter p{};
  // Held by pointer so that the test can end the sender's life at a chosen point, after the
  // receiver has decoded from the sender's buffer.
  auto sender = std::make_unique<NsdMessage>(p);
  sender->choice = H225elogoutRequest_chosen;
  sender->u.logoutRequest.forceLogout = true;
  // text is optional, and its bit in the mask is what makes the encoder include it.
  sender->u.logoutRequest.bit_mask = H225etext_present;
  std::strcpy(sender->u.logoutRequest.text, "bye");
  ASSERT_EQ(sender->Encode(), 0);
  ASSERT_NE(p.data.value, nullptr);
  ASSERT_GT(p.data.length, 0u);

  int result = -1;
  // The receiver reads the same parameter, whose data still belongs to the sender. The sender must
  // therefore live until ProcIncomingMsg has returned.
  NsdMessage received(p, result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(received.ProcIncomingMsg(), 0);
  EXPECT_EQ(received.choice, H225elogoutRequest_chosen);
  EXPECT_TRUE(received.u.logoutRequest.forceLogout);
  EXPECT_STREQ(received.u.logoutRequest.text, "bye");
  EXPECT_TRUE(Logged("Voip/8: NsdMessage::ProcIncomingMsg: H225elogoutRequest_chosen"));
  // The sender owns the encoding: destroying it frees the buffer.
  sender.reset();
  // The freed buffer cannot be inspected, so the log line serves as evidence. From here on
  // p.data.value must not be read.
  EXPECT_TRUE(Logged("Voip/8: NsdMessage::~NsdMessage: calling ossFreeBuf"));
}

TEST_F(NsdMessageTest, CallersBufferReceivesTheEncodingAndFailureLeavesItAlone) {
  // A null pointer leaves it to the encoder to provide the memory; Encode then stores the address
  // and the length in these two variables. Compare the test below, where the caller passes an area
  // of its own.
  unsigned char* buffer = nullptr;
  int length = 0;
  {
    NsdMessage m(&buffer, &length);
    m.choice = H225eremotePingResponse_chosen;
    m.u.remotePingResponse.requestPingStatus.choice = H225epingReqFail_chosen;
    ASSERT_EQ(m.Encode(), 0);
    EXPECT_EQ(length, 3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], 0x82);
    // Encoding again replaces the encoding; the first buffer is not lost.
    ASSERT_EQ(m.Encode(), 0);
    EXPECT_EQ(length, 3);
  }

  // Two ways to fail: choice 0 selects nothing to encode, and a valid loginAccepted meets an area
  // of 4 octets, too small for a name of 25 characters.
  struct Case {
    const char* what;
    uint16_t choice;
    int area;
  } cases[] = {
      {"no alternative", 0, 16},
      {"area too small", H225eloginAccepted_chosen, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char area[16] = {};
    unsigned char* b = area;
    int l = c.area;
    NsdMessage bad(&b, &l);
    bad.choice = c.choice;
    bad.u.loginAccepted.bit_mask = H225euserNameLast_present;
    // The fields are filled in both rows for simplicity. With choice 0 they belong to no selected
    // alternative, so that row still fails for lack of one.
    std::strcpy(bad.u.loginAccepted.userNameLast, "a rather long family name");
    EXPECT_NE(bad.Encode(), 0);
    // Pointer and length are outputs as well as inputs. After a failure they must still describe
    // the caller's area, 16 or 4 octets, so that the caller can go on using it.
    EXPECT_EQ(b, area);
    EXPECT_EQ(l, c.area);
  }
  bool failed = false;
  for (const std::string& line : merrow_test::SyslogLines()) {
    // rfind with position 0 tests for a prefix only. The reason that follows depends on the
    // failure and is not compared.
    if (line.rfind("Voip/3: NsdMessage::Encode: fail to ossEncode, reason = ", 0) == 0)
      failed = true;
  }
  EXPECT_TRUE(failed);
}

TEST_F(NsdMessageTest, EncodingIntoACallersAreaStaysTheCallers) {
  unsigned char area[16] = {};
  // A pointer that is not null makes Encode write into the given area, with length as its capacity
  // on entry and the size of the encoding on return: 16 becomes 3.
  unsigned char* buffer = area;
  int length = sizeof area;
  {
    NsdMessage m(&buffer, &length);
    m.choice = H225emaintAdmin_chosen;
    m.u.maintAdmin.choice = H225esyslogSeverity_chosen;
    m.u.maintAdmin.u.syslogSeverity = 5;
    ASSERT_EQ(m.Encode(), 0);
  }
  // Checked after the block, when the message is gone. The area lies on the stack, so a destructor
  // that freed it would be an error; the absent ossFreeBuf line confirms that ownership stays with
  // the caller.
  EXPECT_EQ(buffer, area);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(area[0], 0x8A);
  EXPECT_EQ(area[2], 0xA0);
  EXPECT_FALSE(Logged("Voip/8: NsdMessage::~NsdMessage: calling ossFreeBuf"));
}

// Replies of a traceroute thread are encoded while h323Main decodes.
TEST_F(NsdMessageTest, TwoThreadsShareTheContext) {
  H225eNonStandardDataMessage v{};
  v.choice = H225eremoteTracerouteResponse_chosen;
  v.u.remoteTracerouteResponse.reqTracerouteStatus.choice = H225etracerouteReqFail_chosen;
  // Encoded before the thread starts, so that wire_ is only read while both threads run.
  EmNonStandardParameter received = Received(v);
  // The lambda captures nothing and works on its own locals. What the two threads have in common
  // is therefore the library's state, which is the point of the test.
  auto encoder = [] {
    for (int i = 0; i < 200; ++i) {
      unsigned char* buffer = nullptr;
      int length = 0;
      NsdMessage m(&buffer, &length);
      m.choice = H225eremoteTracerouteResponse_chosen;
      m.u.remoteTracerouteResponse.reqTracerouteStatus.choice = H225etracerouteReqFail_chosen;
      // In a lambda ASSERT leaves the lambda only, which ends the thread's loop early; the failure
      // is still counted against the test.
      ASSERT_EQ(m.Encode(), 0);
    }
  };
  std::thread t(encoder);
  for (int i = 0; i < 200; ++i) {
    int result;
    NsdMessage m(received, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
  }
  // The thread must be joined before its object goes out of scope, since destroying a joinable
  // std::thread terminates the process.
  t.join();
}

// ---- the copy of a received message

TEST_F(NsdMessageTest, LoginRequestKeepsVoicePathDestOnlyWhenAlone) {
  // The first mask has the voicePathDest bit alone and the string is kept. The second adds
  // lanRegion, and the copy then has an empty string although the sender encoded "5551234".
  struct Case {
    const char* what;
    uint32_t mask;
    const char* voicePathDest;
  } cases[] = {
      {"alone", H225evoicePathDest_present, "5551234"},
      {"with lanRegion", H225evoicePathDest_present | H225elanRegion_present, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    H225eNonStandardDataMessage v{};
    v.choice = H225eloginRequest_chosen;
    v.u.loginRequest.bit_mask = c.mask;
    v.u.loginRequest.forceLogin = true;
    v.u.loginRequest.callSigProtocol.choice = H225eh323_chosen;
    std::strcpy(v.u.loginRequest.voicePathDest, "5551234");
    // Set in both rows but encoded only where its bit is in the mask. The copy is 0 either way.
    v.u.loginRequest.lanRegion = 42;
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    // The mask is copied unchanged even when a value is dropped. In the second row both bits are
    // set while voicePathDest is empty and lanRegion is 0, so a set bit does not prove that the
    // copy holds the value.
    EXPECT_EQ(m.u.loginRequest.bit_mask, c.mask);
    EXPECT_TRUE(m.u.loginRequest.forceLogin);
    EXPECT_EQ(m.u.loginRequest.callSigProtocol.choice, H225eh323_chosen);
    EXPECT_STREQ(m.u.loginRequest.voicePathDest, c.voicePathDest);
    EXPECT_EQ(m.u.loginRequest.lanRegion, 0);  // additions are not copied
  }
}

TEST_F(NsdMessageTest, LoginAcceptedCopiesQosAndButtons) {
  H225eQoSParameterValue qos[2] = {};
  qos[0].service.choice = H225eaudio_chosen;
  // Presence is marked level by level: rtcpParameters needs its bit here, and rtcpMonitor needs
  // another in the mask of rtcpParameters itself.
  qos[0].bit_mask = H225elayer3param_present | H225ertcpParameters_present;
  qos[0].layer3param = 46;
  qos[0].rtcpParameters.bit_mask = H225ertcpMonitor_present;
  qos[0].rtcpParameters.rtcpMonitor.ip.length = 4;
  qos[0].rtcpParameters.rtcpMonitor.ip.value[0] = 10;
  qos[0].rtcpParameters.rtcpMonitor.port = 5005;
  qos[1].service.choice = H225econtrol_chosen;
  H225eButtonInfo buttons[1] = {};
  buttons[0].buttonModule.choice = H225eprinModule_chosen;
  buttons[0].buttonType = 3;

  H225eNonStandardDataMessage v{};
  v.choice = H225eloginAccepted_chosen;
  auto& la = v.u.loginAccepted;
  // switchRelease and setType are marked and filled on purpose. They reach the wire, so finding
  // them empty at the end shows that the copy skips them.
  la.bit_mask = H225elocationName_present | H225eterminalService_present |
                H225eqosParameters_present | H225esignalingChannelRecovery_present |
                H225eLoginAccepted_callPresent_present | H225ebuttonInfo_present |
                H225eswitchRelease_present | H225esetType_present;
  std::strcpy(la.locationName, "Lab");
  la.terminalService.choice = H225efullService_chosen;
  la.qosParameters = {2, qos};
  // The mask names the timer only, yet tcpKeepaliveInfo is also expected in the copy: it has no
  // bit set here and is carried regardless.
  la.signalingChannelRecovery.bit_mask = H225eperiodicRegistrationTimer_present;
  la.signalingChannelRecovery.tcpKeepaliveInfo.updateType.choice = H225eenableTcpKeepalive_chosen;
  // The values 30, 5 and 10 differ from each other, so a copy that mixed up the members would
  // show. The second is read back below as tcpNumberOfTransmits.
  la.signalingChannelRecovery.tcpKeepaliveInfo.updateType.u.enableTcpKeepalive = {30, 5, 10};
  la.signalingChannelRecovery.periodicRegistrationTimer = 600;
  la.buttonInfo = {1, buttons};
  std::strcpy(la.switchRelease, "R16");
  la.setType = 9;

  EmNonStandardParameter p = Received(v);
  int result;
  NsdMessage m(p, result);
  ASSERT_EQ(m.ProcIncomingMsg(), 0);
  // Assigning the same size overwrites the octets in place, so a copy that still referred to them
  // would now read 0xEE values. The checks below must come after this line.
  wire_.assign(wire_.size(), 0xEE);  // the received octets are gone

  const auto& c = m.u.loginAccepted;
  EXPECT_EQ(c.bit_mask, la.bit_mask);
  EXPECT_STREQ(c.locationName, "Lab");
  EXPECT_EQ(c.terminalService.choice, H225efullService_chosen);
  ASSERT_EQ(c.qosParameters.count, 2u);
  // The list must have storage of its own. Together with the contents checked next, this separates
  // a real copy from a shared pointer.
  EXPECT_NE(c.qosParameters.value, qos);
  EXPECT_EQ(c.qosParameters.value[0].service.choice, H225eaudio_chosen);
  EXPECT_EQ(c.qosParameters.value[0].layer3param, 46);
  EXPECT_EQ(c.qosParameters.value[0].rtcpParameters.rtcpMonitor.port, 5005);
  EXPECT_EQ(c.qosParameters.value[1].service.choice, H225econtrol_chosen);
  EXPECT_EQ(c.signalingChannelRecovery.periodicRegistrationTimer, 600);
  EXPECT_EQ(c.signalingChannelRecovery.tcpKeepaliveInfo.updateType.u.enableTcpKeepalive
                .tcpNumberOfTransmits,
            5);
  ASSERT_EQ(c.buttonInfo.count, 1u);
  EXPECT_NE(c.buttonInfo.value, buttons);
  EXPECT_EQ(c.buttonInfo.value[0].buttonModule.choice, H225eprinModule_chosen);
  EXPECT_EQ(c.buttonInfo.value[0].buttonType, 3);
  // Not copied although present.
  EXPECT_STREQ(c.switchRelease, "");
  EXPECT_EQ(c.setType, 0);
}

TEST_F(NsdMessageTest, ReceivedListsAreCutToWhatTheHandsetKeeps) {
  std::vector<H225eButtonInfo> buttons(40);
  // Each button carries its position as index, so the last kept element tells which part of the
  // list survived: with n kept it must be n - 1, meaning the front is kept in order and the tail
  // dropped.
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i].buttonModule.choice = H225eprinModule_chosen;
    buttons[i].buttonIndex = static_cast<uint8_t>(i);
  }
  std::vector<H225eQoSParameterValue> qos(20);
  for (auto& q : qos) q.service.choice = H225eaudio_chosen;
  // The lists offered, 40 buttons and 20 QoS values, have to stay longer than the limits in the
  // kept column. If a limit is raised beyond them, nothing is cut and the count check fails.
  const struct {
    uint16_t choice;
    uint16_t data;  // switchInfoResponse data, 0 for a loginAccepted
    uint32_t kept;
  } cases[] = {
      {H225eloginAccepted_chosen, 0, static_cast<uint32_t>(kCallMgrButtonMax)},
      {H225eswitchInfoResponse_chosen, H225eresponseData_buttonInfo_chosen,
       static_cast<uint32_t>(kCallMgrButtonMax)},
      {H225eswitchInfoResponse_chosen, H225eresponseData_qosParameters_chosen,
       kNsdMaxQosParameters},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    H225eNonStandardDataMessage v{};
    v.choice = c.choice;
    if (c.choice == H225eloginAccepted_chosen) {
      v.u.loginAccepted.bit_mask = H225eterminalService_present | H225eqosParameters_present |
                                   H225ebuttonInfo_present | H225eswitchRelease_present |
                                   H225esetType_present;
      v.u.loginAccepted.terminalService.choice = H225ettiService_chosen;
      v.u.loginAccepted.buttonInfo = {static_cast<uint32_t>(buttons.size()), buttons.data()};
    } else {
      v.u.switchInfoResponse.requestResult.choice = H225emoreData_chosen;
      v.u.switchInfoResponse.responseData.choice = c.data;
      if (c.data == H225eresponseData_buttonInfo_chosen) {
        v.u.switchInfoResponse.responseData.u.buttonInfo = {
            static_cast<uint32_t>(buttons.size()), buttons.data()};
      } else {
        v.u.switchInfoResponse.responseData.u.qosParameters = {static_cast<uint32_t>(qos.size()),
                                                               qos.data()};
      }
    }
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    if (c.choice == H225eloginAccepted_chosen) {
      ASSERT_EQ(m.u.loginAccepted.buttonInfo.count, c.kept);
      // Reading the last kept element also lets AddressSanitizer notice an array allocated shorter
      // than its count.
      EXPECT_EQ(m.u.loginAccepted.buttonInfo.value[c.kept - 1].buttonIndex, c.kept - 1);
    } else if (c.data == H225eresponseData_buttonInfo_chosen) {
      ASSERT_EQ(m.u.switchInfoResponse.responseData.u.buttonInfo.count, c.kept);
      EXPECT_EQ(m.u.switchInfoResponse.responseData.u.buttonInfo.value[c.kept - 1].buttonIndex,
                c.kept - 1);
    } else {
      // The QoS entries are identical, so only their number can be checked here, not which of them
      // were kept.
      EXPECT_EQ(m.u.switchInfoResponse.responseData.u.qosParameters.count, c.kept);
    }
  }
}

TEST_F(NsdMessageTest, EmptyQosListGivesCountZero) {
  H225eNonStandardDataMessage v{};
  v.choice = H225eloginAccepted_chosen;
  // The qosParameters bit is set while the list itself stays zeroed: the field is present but has
  // no elements, which is not the same as an absent field.
  v.u.loginAccepted.bit_mask = H225eterminalService_present | H225eqosParameters_present |
                               H225ebuttonInfo_present | H225eswitchRelease_present |
                               H225esetType_present;
  v.u.loginAccepted.terminalService.choice = H225ettiService_chosen;
  EmNonStandardParameter p = Received(v);
  int result;
  NsdMessage m(p, result);
  ASSERT_EQ(m.ProcIncomingMsg(), 0);
  EXPECT_EQ(m.u.loginAccepted.qosParameters.count, 0u);
  // An empty list must give a null pointer along with count 0, not an allocation of no elements or
  // a pointer into the decoded value.
  EXPECT_EQ(m.u.loginAccepted.qosParameters.value, nullptr);
}

TEST_F(NsdMessageTest, SwitchInfoResponseListsAreCopiedByTheirRules) {
  H225eButtonInfo buttons[2] = {};
  // Three optional fields are sent but only buttonLabel is expected back. buttonLabel2 and
  // buttonFlags are dropped, while the mask still shows all three bits.
  buttons[0].bit_mask =
      H225ebuttonLabel_present | H225ebuttonLabel2_present | H225ebuttonFlags_present;
  buttons[0].buttonModule.choice = H225efeatureModule_chosen;
  buttons[0].buttonIndex = 7;
  // 300 does not fit in one octet; a copy through an 8-bit variable would give 44.
  buttons[0].buttonType = 300;
  std::strcpy(buttons[0].buttonLabel, "Line 1");
  std::strcpy(buttons[0].buttonLabel2, "second");
  buttons[0].buttonFlags = 3;
  // The second button has a different optional field and module, so the copy must look at the mask
  // of each element and not reuse that of the first.
  buttons[1].bit_mask = H225eauxInfo_present;
  buttons[1].buttonModule.choice = H225eblfModule_chosen;
  std::strcpy(buttons[1].auxInfo, "aux");
  H225eNonStandardDataMessage v{};
  v.choice = H225eswitchInfoResponse_chosen;
  v.u.switchInfoResponse.requestResult.choice = H225emoreData_chosen;
  v.u.switchInfoResponse.responseData.choice = H225eresponseData_buttonInfo_chosen;
  v.u.switchInfoResponse.responseData.u.buttonInfo = {2, buttons};
  {
    // The block destroys this message before v is changed and Received overwrites wire_ for the
    // next response.
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    const auto& r = m.u.switchInfoResponse;
    EXPECT_EQ(r.requestResult.choice, H225emoreData_chosen);
    ASSERT_EQ(r.responseData.u.buttonInfo.count, 2u);
    const H225eButtonInfo& b0 = r.responseData.u.buttonInfo.value[0];
    EXPECT_EQ(b0.bit_mask, buttons[0].bit_mask);
    EXPECT_EQ(b0.buttonModule.choice, H225efeatureModule_chosen);
    EXPECT_EQ(b0.buttonIndex, 7);
    EXPECT_EQ(b0.buttonType, 300);
    EXPECT_STREQ(b0.buttonLabel, "Line 1");
    EXPECT_STREQ(b0.buttonLabel2, "");
    EXPECT_EQ(b0.buttonFlags, 0);
    EXPECT_STREQ(r.responseData.u.buttonInfo.value[1].auxInfo, "aux");
    EXPECT_EQ(r.responseData.u.buttonInfo.value[1].buttonModule.choice, H225eblfModule_chosen);
  }

  H225eFeatureInfo features[1] = {};
  features[0].bit_mask = H225efeatureName_present;
  std::strcpy(features[0].dialAccessCode, "*67");
  // 511 needs nine bits; cut to one octet it would come back as 255.
  features[0].featureId = 511;
  std::strcpy(features[0].featureName, "Park");
  v.u.switchInfoResponse.responseData.choice = H225eresponseData_featureAccessCodes_chosen;
  v.u.switchInfoResponse.responseData.u.featureAccessCodes = {1, features};
  {
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    const auto& f = m.u.switchInfoResponse.responseData.u.featureAccessCodes;
    ASSERT_EQ(f.count, 1u);
    EXPECT_STREQ(f.value[0].dialAccessCode, "*67");
    EXPECT_EQ(f.value[0].featureId, 511);
    EXPECT_STREQ(f.value[0].featureName, "Park");
  }

  char16_t serial[] = u"SN1";
  // responseData holds a union. Without this reset, the count and pointer of the feature list
  // would remain as bytes of stationInfo and could be taken for its fields.
  v.u.switchInfoResponse.responseData = {};
  v.u.switchInfoResponse.responseData.choice = H225eresponseData_stationInfo_chosen;
  auto& st = v.u.switchInfoResponse.responseData.u.stationInfo;
  st.bit_mask = H225eserialNumber_present | H225ecanSuppressSilence_present |
                H225ecanShuffleMediaStreams_present | H225ecanAdjustAudioPadding_present;
  st.setType = 12;
  std::strcpy(st.mediaComplexExt, "3001");
  // The length counts the three characters and not the terminating zero of the literal.
  st.serialNumber = {3, serial};
  st.canSuppressSilence = true;
  {
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    const auto& s = m.u.switchInfoResponse.responseData.u.stationInfo;
    EXPECT_EQ(s.setType, 12);
    EXPECT_STREQ(s.mediaComplexExt, "3001");
    EXPECT_TRUE(s.canSuppressSilence);
    // serialNumber was sent but is not copied. Its pointer must be null, because one taken over
    // from the decoded value would dangle once that value is released.
    EXPECT_EQ(s.serialNumber.length, 0u);
    EXPECT_EQ(s.serialNumber.value, nullptr);
  }
}

TEST_F(NsdMessageTest, ForgetExtPwdClearsTheStoredCredentials) {
  H225eNonStandardDataMessage v{};
  v.choice = H225eloginInfoUpdate_chosen;
  v.u.loginInfoUpdate.updateType.choice = H225eforgetExtPwd_chosen;
  EmNonStandardParameter p = Received(v);
  int result;
  NsdMessage m(p, result);
  // Unlike the plain copies, this update acts on the settings at once: the extension 4711 and the
  // password from SetUp are gone and the terminal service goes from 0 to 1, without a further call
  // by the receiver.
  ASSERT_EQ(m.ProcIncomingMsg(), 0);
  EXPECT_EQ(m.u.loginInfoUpdate.updateType.choice, H225eforgetExtPwd_chosen);
  char ext[16];
  EXPECT_EQ(mHAL_cfg_getExtension(ext, sizeof ext), 0u);
  EXPECT_EQ(mHAL_cfg_getPasswordLength(), 0u);
  EXPECT_EQ(mHAL_ras_GetTerminalService(), 1);
  EXPECT_TRUE(Logged("Voip/8: NsdMessage::ProcIncomingMsg: H225eforgetExtPwd_chosen"));
}

TEST_F(NsdMessageTest, NewExtPwdIsCopiedAndThePasswordNeverLogged) {
  // A level above 8 is needed for the DEBUG[8] lines to be printed. At a lower level the search
  // for the password would have little output to look through.
  vHAL_FuncDebug = 9;
  merrow_test::Capture out(1);
  H225eNonStandardDataMessage v{};
  v.choice = H225eloginInfoUpdate_chosen;
  auto& n = v.u.loginInfoUpdate.updateType;
  n.choice = H225enewExtPwd_chosen;
  n.u.newExtPwd.bit_mask = H225euserPassword_present;
  std::strcpy(n.u.newExtPwd.userExtension, "2001");
  std::strcpy(n.u.newExtPwd.userPassword, "Pw-9876");
  EmNonStandardParameter p = Received(v);
  int result;
  {
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    EXPECT_STREQ(m.u.loginInfoUpdate.updateType.u.newExtPwd.userExtension, "2001");
    EXPECT_STREQ(m.u.loginInfoUpdate.updateType.u.newExtPwd.userPassword, "Pw-9876");
  }
  const std::string printed = out.Take();
  // The level is a global that the fixture does not reset, so it is put back here for the tests
  // that follow.
  vHAL_FuncDebug = 0;
  // This must be checked along with the absence of the password: with an empty capture the next
  // check would pass without proving anything.
  EXPECT_NE(
      printed.find("<HAL> DEBUG[8] - NsdMessage::ProcIncomingMsg: H225eloginInfoUpdate_chosen"),
      std::string::npos);
  EXPECT_EQ(printed.find("Pw-9876"), std::string::npos);
  for (const std::string& line : merrow_test::SyslogLines()) {
    EXPECT_EQ(line.find("Pw-9876"), std::string::npos) << line;
  }
}

TEST_F(NsdMessageTest, AlternateGatekeepersOwnTheirIdentifiers) {
  char16_t gk1[] = u"GK-one";
  H225eAlternateGK gks[2] = {};
  gks[0].bit_mask = H225egatekeeperIdentifier_present;
  gks[0].rasAddress.choice = H225eip4Address_chosen;
  gks[0].rasAddress.u.ip4Address.ip.length = 4;
  gks[0].rasAddress.u.ip4Address.ip.value[3] = 7;
  gks[0].rasAddress.u.ip4Address.port = 1719;
  // Six characters, without the terminator. The copy is compared through pointer and length for
  // the same reason, so it need not be terminated.
  gks[0].gatekeeperIdentifier = {6, gk1};
  gks[0].needToRegister = true;
  gks[0].priority = 2;
  // The second entry has another address type and no identifier. It shows that the identifier is
  // handled per element: length 6 for the first, 0 for this one.
  gks[1].rasAddress.choice = H225eip6Address_chosen;
  gks[1].rasAddress.u.ip6Address.ip.length = 16;
  gks[1].priority = 127;
  H225eNonStandardDataMessage v{};
  v.choice = H225eloginInfoUpdate_chosen;
  v.u.loginInfoUpdate.updateType.choice = H225ealternateGatekeeper_chosen;
  v.u.loginInfoUpdate.updateType.u.alternateGatekeeper = {2, gks};
  EmNonStandardParameter p = Received(v);
  int result;
  NsdMessage m(p, result);
  ASSERT_EQ(m.ProcIncomingMsg(), 0);
  const auto& list = m.u.loginInfoUpdate.updateType.u.alternateGatekeeper;
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.value[0].rasAddress.u.ip4Address.ip.value[3], 7);
  EXPECT_EQ(list.value[0].rasAddress.u.ip4Address.port, 1719);
  EXPECT_TRUE(list.value[0].needToRegister);
  EXPECT_EQ(list.value[0].priority, 2);
  ASSERT_EQ(list.value[0].gatekeeperIdentifier.length, 6u);
  EXPECT_EQ(std::u16string(list.value[0].gatekeeperIdentifier.value, 6), u"GK-one");
  EXPECT_EQ(list.value[1].rasAddress.choice, H225eip6Address_chosen);
  EXPECT_EQ(list.value[1].gatekeeperIdentifier.length, 0u);
  EXPECT_EQ(list.value[1].priority, 127);
}

TEST_F(NsdMessageTest, EncryptedMessagesCopyOnlyWithAnInitVector) {
  uint32_t arcs[] = {2, 16, 840, 1, 9};
  uint8_t cipher[] = {1, 2, 3, 4, 5};
  uint8_t iv[] = {9, 8, 7, 6};
  struct Case {
    const char* what;
    uint16_t choice;
    bool withIv;
  } cases[] = {
      {"privateNSDM without initVect", H225eprivateNSDM_chosen, false},
      {"privateNSDM with initVect", H225eprivateNSDM_chosen, true},
      {"privateControl with initVect", H225eprivateControl_chosen, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    H225eNonStandardDataMessage v{};
    v.choice = c.choice;
    // A reference into the union member of v, so filling e fills the message to be encoded, and e
    // remains the expected value for the comparison below.
    H225eEncryptedMessage& e =
        c.choice == H225eprivateNSDM_chosen ? v.u.privateNSDM : v.u.privateControl;
    e.algorithm = {5, arcs};
    e.message = {5, cipher};
    if (c.withIv) {
      e.bit_mask = H225einitVect_present;
      e.initVect = {4, iv};
    }
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    const H225eEncryptedMessage& got =
        c.choice == H225eprivateNSDM_chosen ? m.u.privateNSDM : m.u.privateControl;
    EXPECT_EQ(got.bit_mask, e.bit_mask);
    // The algorithm is sent with five arcs in each row but never copied; a count of 0 here is the
    // expected result and not a sign of a failed decode.
    EXPECT_EQ(got.algorithm.count, 0);
    // Without initVect the message stays empty although five octets were sent and ProcIncomingMsg
    // returned 0. A receiver therefore has to look at message.length before using the data.
    if (!c.withIv) {
      EXPECT_EQ(got.message.length, 0u);
      EXPECT_EQ(got.message.value, nullptr);
      continue;
    }
    ASSERT_EQ(got.message.length, 5u);
    EXPECT_EQ(std::vector<uint8_t>(got.message.value, got.message.value + 5),
              std::vector<uint8_t>(cipher, cipher + 5));
    ASSERT_EQ(got.initVect.length, 4u);
    EXPECT_EQ(std::vector<uint8_t>(got.initVect.value, got.initVect.value + 4),
              std::vector<uint8_t>(iv, iv + 4));
  }
}

TEST_F(NsdMessageTest, AddressesOfPingTracerouteAndDiscoveryAreCopied) {
  H225eNonStandardDataMessage v{};
  v.choice = H225eremotePingRequest_chosen;
  v.u.remotePingRequest.pingAddress.choice = H225eipAddress_chosen;
  v.u.remotePingRequest.pingAddress.u.ipAddress.ip.length = 4;
  v.u.remotePingRequest.pingAddress.u.ipAddress.ip.value[0] = 172;
  v.u.remotePingRequest.pingAddress.u.ipAddress.port = 7;
  v.u.remotePingRequest.numberPingsToSend = 4;
  v.u.remotePingRequest.pingRate = 2;
  {
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    const auto& r = m.u.remotePingRequest;
    EXPECT_EQ(r.numberPingsToSend, 4);
    EXPECT_EQ(r.pingRate, 2);
    EXPECT_EQ(r.pingAddress.u.ipAddress.ip.length, 4);
    EXPECT_EQ(r.pingAddress.u.ipAddress.ip.value[0], 172);
    EXPECT_EQ(r.pingAddress.u.ipAddress.port, 7);
  }
  // Cleared before the next alternative is chosen, so that no bytes of the ping request remain in
  // the union under the new choice.
  v = {};
  v.choice = H225eremoteTracerouteRequest_chosen;
  // This alternative is complete with its number alone; no address goes with it, so the choice is
  // what there is to compare.
  v.u.remoteTracerouteRequest.choice = H225ecurrentTFTPServer_chosen;
  {
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    EXPECT_EQ(m.u.remoteTracerouteRequest.choice, H225ecurrentTFTPServer_chosen);
  }
  v = {};
  v.choice = H225ediscoveryResponse_chosen;
  v.u.discoveryResponse.bit_mask = H225etransportAddress_present;
  v.u.discoveryResponse.transportAddress.choice = H225eip4Address_chosen;
  v.u.discoveryResponse.transportAddress.u.ip4Address.ip.length = 4;
  v.u.discoveryResponse.transportAddress.u.ip4Address.ip.value[1] = 99;
  // The port is above 255 and would come back as 184 if cut to one octet, which the ping port 7
  // could not reveal.
  v.u.discoveryResponse.transportAddress.u.ip4Address.port = 1720;
  {
    EmNonStandardParameter p = Received(v);
    int result;
    NsdMessage m(p, result);
    ASSERT_EQ(m.ProcIncomingMsg(), 0);
    const auto& t = m.u.discoveryResponse.transportAddress;
    EXPECT_EQ(t.choice, H225eip4Address_chosen);
    EXPECT_EQ(t.u.ip4Address.ip.value[1], 99);
    EXPECT_EQ(t.u.ip4Address.port, 1720);
  }
}

TEST_F(NsdMessageTest, MaintAdminLogsTheNewSeverity) {
  H225eNonStandardDataMessage v{};
  v.choice = H225emaintAdmin_chosen;
  v.u.maintAdmin.choice = H225esyslogSeverity_chosen;
  v.u.maintAdmin.u.syslogSeverity = 6;
  EmNonStandardParameter p = Received(v);
  int result;
  NsdMessage m(p, result);
  ASSERT_EQ(m.ProcIncomingMsg(), 0);
  EXPECT_EQ(m.u.maintAdmin.u.syslogSeverity, 6);
  EXPECT_TRUE(
      Logged("Voip/8: NsdMessage::ProcIncomingMsg: New syslog severity is unsigned short 6"));
}

TEST_F(NsdMessageTest, OtherAlternativesGiveOnlyTheirNumber) {
  char16_t id[] = u"ep";
  H225eNonStandardDataMessage v{};
  v.choice = H225eswitchInfoRequest_chosen;
  v.u.switchInfoRequest.endpointId = {2, id};
  v.u.switchInfoRequest.requestType.choice = H225erequestType_switchRelease_chosen;
  EmNonStandardParameter p = Received(v);
  int result;
  NsdMessage m(p, result);
  // A message that decodes but has no copy rule is still a success: the result is 0 and choice
  // names the alternative, while its fields stay zeroed. Only the log line at level 4 tells it
  // apart.
  ASSERT_EQ(m.ProcIncomingMsg(), 0);
  EXPECT_EQ(m.choice, H225eswitchInfoRequest_chosen);
  EXPECT_EQ(m.u.switchInfoRequest.endpointId.length, 0u);
  EXPECT_EQ(m.u.switchInfoRequest.endpointId.value, nullptr);
  EXPECT_TRUE(Logged("Voip/4: NsdMessage::ProcIncomingMsg: invalid message type"));
}

TEST_F(NsdMessageTest, MalformedDataIsRefusedAndNothingCopied) {
  struct Case {
    const char* what;
    std::vector<uint8_t> octets;
  } cases[] = {
      {"truncated open type", {0x84, 0x08, 0x63, 0x34}},
      {"empty", {}},
      {"unknown root alternative", {0x70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, because the same log line is expected every time and one from an
    // earlier row would hide its absence in a later one.
    merrow_test::ClearSyslogLines();
    H225eNonStandardDataMessage v{};
    v.choice = H225ediscoveryRequest_chosen;
    // A valid message is encoded first only to obtain a parameter with an accepted identifier; its
    // octets are then replaced by the malformed ones.
    EmNonStandardParameter p = Received(v);
    wire_ = c.octets;
    p.data.length = static_cast<uint32_t>(wire_.size());
    // Assigning to wire_ may move its storage, so both length and pointer are set again. For the
    // empty row the pointer is null explicitly, since data() of an empty vector may or may not be
    // null.
    p.data.value = wire_.empty() ? nullptr : wire_.data();
    int result;
    NsdMessage m(p, result);
    // The constructor judges the identifier and not the data, so it accepts the parameter; the
    // damage comes to light in ProcIncomingMsg.
    ASSERT_EQ(result, 0);
    vHAL_FuncDebug = 3;
    merrow_test::Capture out(1);
    // A decoding failure gives a positive code, which a caller can tell from the -1 of a refused
    // identifier.
    EXPECT_GT(m.ProcIncomingMsg(), 0);
    const std::string printed = out.Take();
    vHAL_FuncDebug = 0;
    EXPECT_EQ(m.choice, 0);
    EXPECT_TRUE(Logged("Voip/3: NsdMessage::ProcIncomingMsg: ossDecode failed"));
    EXPECT_NE(printed.find("<HAL> ERROR[3] - NsdMessage::ProcIncomingMsg: ossDecode failed"),
              std::string::npos);
  }
}

}  // namespace

namespace {

// The in-memory store of extension and password keeps the settings' sizes.
TEST(HalSettings, ExtensionAndPasswordKeepTheirLimits) {
  // The setter is stored as a function pointer, so one loop serves both settings, and the same
  // pointer later selects which value to check.
  struct Case {
    const char* what;
    int (*set)(const char*);
    const char* text;
    int rc;
  } cases[] = {
      {"extension of 13", mHAL_cfg_setExtension, "1234567890123", 0},
      {"extension of 14", mHAL_cfg_setExtension, "12345678901234", -1},
      {"null extension", mHAL_cfg_setExtension, nullptr, -1},
      {"password of 11", mHAL_cfg_setPassword, "abcdefghijk", 0},
      {"password of 12", mHAL_cfg_setPassword, "abcdefghijkl", -1},
  };
  // Short known values to start from. The rows then build on one another: the 13 digits stored by
  // the first row are what the two refused extensions must leave in place.
  ASSERT_EQ(mHAL_cfg_setExtension("100"), 0);
  ASSERT_EQ(mHAL_cfg_setPassword("pw"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char before[16];
    mHAL_cfg_getExtension(before, sizeof before);
    // The password is compared by length only. That is enough here: a refused text of 12
    // characters would change the stored length of 11.
    const size_t pwBefore = mHAL_cfg_getPasswordLength();
    EXPECT_EQ(c.set(c.text), c.rc);
    // Sixteen octets hold the longest accepted extension, 13 characters, with its terminator.
    char ext[16];
    mHAL_cfg_getExtension(ext, sizeof ext);
    if (c.rc != 0) {
      // A refused call must leave both settings as they were, not just the one it was meant for.
      EXPECT_STREQ(ext, before);
      EXPECT_EQ(mHAL_cfg_getPasswordLength(), pwBefore);
    } else if (c.set == mHAL_cfg_setExtension) {
      EXPECT_STREQ(ext, c.text);
    } else {
      EXPECT_EQ(mHAL_cfg_getPasswordLength(), std::strlen(c.text));
    }
  }
}

}  // namespace

// Two ends of a call-signalling channel for the tests: the user information
// of the messages a call exchanges, and one stack instance (context, ASN.1
// context, received and output records) that requests, builds, parses and
// processes them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/q931_fake_timers.h"

namespace q931fsm_testing {

// The user information of one message, holding its own storage.
struct UserInfo {
  uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
  uint8_t guid[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                      0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01};
  uint32_t tokenArcs[7] = {0, 0, 8, 235, 0, 3, 60};
  char16_t password[8] = {u'S', u'3', u'c', u'r', u'3', u't', u'P', u'w'};
  uint8_t challenge[8] = {0xC7, 0x1A, 0x5E, 0x90, 0x3B, 0xD2, 0x44, 0x8F};
  EmClearToken token{};
  EmAliasAddress alias{};
  EmH323_UserInformation uuie{};

  UserInfo(const UserInfo&) = delete;
  UserInfo& operator=(const UserInfo&) = delete;

  explicit UserInfo(uint16_t body) {
    auto& b = uuie.h323_uu_pdu.h323_message_body;
    b.choice = body;
    const Em_ObjectID pid = {6, protocol};
    switch (body) {
      case Emsetup_chosen: {
        EmSetup_UUIE& s = b.u.setup;
        s.protocolIdentifier = pid;
        s.sourceInfo.bit_mask = Emterminal_present;
        alias.choice = EmdialledDigits_chosen;
        std::strcpy(alias.u.dialledDigits, "4711");
        s.sourceAddress = {1, &alias};
        s.conferenceID.length = 16;
        std::memcpy(s.conferenceID.value, guid, 16);
        s.conferenceGoal.choice = Emcreate_chosen;
        s.callType.choice = EmpointToPoint_chosen;
        s.callIdentifier.guid.length = 16;
        std::memcpy(s.callIdentifier.guid.value, guid, 16);
        s.bit_mask = EmsourceAddress_present | EmSetup_UUIE_callIdentifier_present |
                     EmmediaWaitForConnect_present | EmcanOverlapSend_present;
        break;
      }
      case EmcallProceeding_chosen: {
        EmCallProceeding_UUIE& p = b.u.callProceeding;
        p.protocolIdentifier = pid;
        p.destinationInfo.bit_mask = Emterminal_present;
        p.callIdentifier.guid.length = 16;
        std::memcpy(p.callIdentifier.guid.value, guid, 16);
        p.bit_mask = EmCallProceeding_UUIE_callIdentifier_present;
        break;
      }
      case Emh323_message_body_connect_chosen: {
        EmConnect_UUIE& c = b.u.connect;
        c.protocolIdentifier = pid;
        c.destinationInfo.bit_mask = Emterminal_present;
        c.conferenceID.length = 16;
        std::memcpy(c.conferenceID.value, guid, 16);
        c.callIdentifier.guid.length = 16;
        std::memcpy(c.callIdentifier.guid.value, guid, 16);
        c.bit_mask = EmConnect_UUIE_callIdentifier_present;
        break;
      }
      case EmreleaseComplete_chosen: {
        EmReleaseComplete_UUIE& r = b.u.releaseComplete;
        r.protocolIdentifier = pid;
        r.callIdentifier.guid.length = 16;
        std::memcpy(r.callIdentifier.guid.value, guid, 16);
        r.bit_mask = EmReleaseComplete_UUIE_callIdentifier_present;
        break;
      }
      default:
        ADD_FAILURE() << "no sample for body " << body;
    }
  }

  // A clear token with a password and a challenge in the SETUP.
  void AddToken() {
    token.tokenOID = {7, tokenArcs};
    token.password = {8, password};
    token.challenge = {8, challenge};
    token.bit_mask = Empassword_present | Emchallenge_present;
    uuie.h323_uu_pdu.h323_message_body.u.setup.tokens = {1, &token};
    uuie.h323_uu_pdu.h323_message_body.u.setup.bit_mask |= EmSetup_UUIE_tokens_present;
  }
};

// One stack instance: a context of its own with the library's fake timers
// (distinguished by the timer argument).
struct Peer {
  _EmH225Q931Context ctx{};
  _EmASN1Context asn1{};
  std::unique_ptr<_EmH225Q931Msg> in = std::make_unique<_EmH225Q931Msg>();
  std::unique_ptr<_EmH225Q931Msg> out = std::make_unique<_EmH225Q931Msg>();
  _EmH225Q931FSMResult result{};

  explicit Peer(uint16_t crv) {
    InitLibraryOnce();
    EXPECT_EQ(EmASN1InitContext(&asn1, EM_ASN1_PDUTYPE_H225_Q931), 0u);
    EXPECT_EQ(EmH225Q931InitContext(&ctx), 0u);
    ctx.crv = crv;
  }
  ~Peer() {
    FreeReceived();
    EmASN1UnInitContext(&asn1);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void FreeReceived() {
    if (in->h323UserInfoPtr != nullptr) EmASN1FreePDU(&asn1, in->h323UserInfoPtr);
    in->h323UserInfoPtr = nullptr;
  }

  // A request whose output message carries the user information; the octets
  // built, empty when a step failed.
  std::vector<uint8_t> Send(uint32_t stimulus, UserInfo* info) {
    result = {};
    result.outMsgPtr = out.get();
    EXPECT_EQ(EmH225Q931UserRequest(&ctx, stimulus, 0, this, 0, &result), 0u);
    EXPECT_TRUE(result.flags & EM_H225Q931_FLAG_SEND);
    return Build(info);
  }

  std::vector<uint8_t> Build(UserInfo* info) {
    out->h323UserInfoPtr = info != nullptr ? &info->uuie : nullptr;
    if (info != nullptr) EmQ931SetIEFlag(&out->q931Msg, EM_Q931_IE_USER_USER);
    std::vector<uint8_t> octets(4096);
    int length = static_cast<int>(octets.size());
    const uint32_t rc = EmH225Q931BuildMessage(&ctx, out.get(), &asn1, octets.data(), &length);
    EXPECT_EQ(rc, 0u);
    if (rc != 0) return {};
    octets.resize(static_cast<size_t>(length));
    return octets;
  }

  // Parses and processes received octets; the result of the first step that
  // failed, else 0.
  uint32_t Receive(const std::vector<uint8_t>& octets) {
    FreeReceived();
    std::vector<uint8_t> exact(octets);  // exact size: reads past it are caught
    uint32_t rc = EmH225Q931ParseMessage(&ctx, in.get(), &asn1, exact.data(),
                                         static_cast<int>(exact.size()));
    if (rc != 0) return rc;
    result = {};
    result.outMsgPtr = out.get();
    return EmH225Q931ProcMessage(&ctx, in.get(), 0, this, 0, &result);
  }
};

}  // namespace q931fsm_testing

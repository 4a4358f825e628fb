// The call-signalling API: parsing and building with the user-user
// information, the limits of received input, rebuilding one record, traces
// that keep secrets out, and a call between two stack instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931/q931_samples.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/q931_peer.h"

namespace {

using q931_testing::Hex;
using q931_testing::Octets;
using q931fsm_testing::FakeTimers;
using q931fsm_testing::Peer;
using q931fsm_testing::TraceCapture;
using q931fsm_testing::UserInfo;

// A SETUP with its user information, built by a peer in Null.
std::vector<uint8_t> BuiltSetup(Peer* peer, UserInfo* info) {
  // Send leaves the record it built in peer->out, which the rebuilding tests inspect and build
  // again with peer->Build. It also moves the peer out of Null, so each peer in these tests sends
  // its SETUP once.
  return peer->Send(EM_Q931_STIM_SETUP_REQ, info);
}

// ---- Parsing -----------------------------------------------------------------------

TEST(Parse, SetupWithoutUserUserLeavesThePointer) {
  Peer peer(1);
  // SETUP ACKNOWLEDGE and STATUS ENQUIRY have no User-user; a SETUP needs one.
  const std::vector<uint8_t> ack = Octets("08 02 00 05 0d");
  UserInfo dummy(EmreleaseComplete_chosen);
  // A pointer set beforehand shows whether the parser writes to it: with no User-user in the
  // message, it must come back unchanged.
  peer.in->h323UserInfoPtr = &dummy.uuie;
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, ack.data(),
                                   static_cast<int>(ack.size())),
            0u);
  EXPECT_EQ(peer.in->h323UserInfoPtr, &dummy.uuie);
  EXPECT_EQ(peer.in->q931Msg.msgType, EM_Q931_SETUP_ACK);
  EXPECT_EQ(peer.in->q931Msg.q931rec.crv, 0x8005) << "the received flag inverted";
  // dummy is declared after peer and so is destroyed first; clearing the pointer keeps the peer
  // from holding a dangling one when it is destroyed.
  peer.in->h323UserInfoPtr = nullptr;
}

TEST(Parse, MissingMandatoryElementsFailTheParse) {
  Peer peer(1);
  // All five go through the same record, one after the other. Each has a valid header, so the
  // fault lies in the elements.
  for (const char* hex : {
           "08 02 00 05 05 04 03 88 d0 a5",        // SETUP without User-user
           "08 02 00 05 07",                       // CONNECT without User-user
           "08 02 00 05 05 7e 00 02 05 00",        // SETUP without Bearer capability
           "08 02 00 05 7d 08 02 80 90",           // STATUS without Call state
           "08 02 00 05 05 04 03 88 c2 a5 7e 00 02 05 00",  // Bearer rate 0x02 refused
       }) {
    const std::vector<uint8_t> o = Octets(hex);
    EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, o.data(),
                                     static_cast<int>(o.size())),
              EM_Q931_E_MALFORMED_MESSAGE)
        << hex;
    EXPECT_EQ(peer.in->q931Msg.msgType, 0u) << hex;
  }
}

TEST(Parse, UserUserLongerThanTheStorageFailsAndCopiesNothing) {
  Peer peer(1);
  // The length 09 00 is 2304: the discriminator and the 0x08FF = 2303 octets added below. The
  // element is therefore complete, and what refuses it is the 2048-octet storage.
  std::vector<uint8_t> o = Octets("08 02 00 05 07 7e 09 00 05");
  o.resize(o.size() + 0x08FF, 0x5C);  // 2304 octets after the discriminator
  // Filled with a value other than 0x5C, so that any 0x5C found afterwards must have been copied
  // from the message.
  std::memset(peer.in->q931Msg.q931rec.storage, 0xEE, EM_Q931_STORAGE_SIZE);
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, o.data(),
                                   static_cast<int>(o.size())),
            EM_Q931_E_MALFORMED_MESSAGE);
  const uint8_t* s = peer.in->q931Msg.q931rec.storage;
  EXPECT_EQ(std::count(s, s + EM_Q931_STORAGE_SIZE, 0x5C), 0);
  EXPECT_EQ(peer.in->h323UserInfoPtr, nullptr);
}

TEST(Parse, EveryCutOfABuiltSetupFails) {
  Peer a(0x0101), b(0x0101);
  UserInfo info(Emsetup_chosen);
  const std::vector<uint8_t> setup = BuiltSetup(&a, &info);
  // Keeps the loop from passing on an empty or trivial message, where it would check next to
  // nothing.
  ASSERT_GT(setup.size(), 20u);
  for (size_t n = 1; n < setup.size(); ++n) {
    std::vector<uint8_t> cut(setup.begin(), setup.begin() + static_cast<long>(n));
    // The User-user is mandatory in a SETUP and is its last element, so a cut either removes it,
    // truncates it or breaks the header before it. No length short of the whole can succeed.
    EXPECT_NE(EmH225Q931ParseMessage(&b.ctx, b.in.get(), &b.asn1, cut.data(),
                                     static_cast<int>(n)),
              0u)
        << n;
    EXPECT_EQ(b.in->h323UserInfoPtr, nullptr) << "nothing decoded from a cut of " << n;
  }
}

TEST(Parse, UserInformationThatIsNoPerEncodingFailsWithTheAsn1Code) {
  Peer peer(1);
  // A well-formed CONNECT: length 3 covers the discriminator and ff ff. The Q.931 part accepts it,
  // which leaves the decoding of the contents to fail.
  const std::vector<uint8_t> o = Octets("08 02 00 05 07 7e 00 03 05 ff ff");
  const uint32_t rc = EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, o.data(),
                                             static_cast<int>(o.size()));
  // Only the facility is compared, so the test does not depend on which decoding error the ASN.1
  // run-time reports.
  EXPECT_EQ(EmResultFacility(rc), EM_FACILITY_ASN1) << std::hex << rc;
  EXPECT_TRUE(EmFailed(rc));
  EXPECT_EQ(peer.in->h323UserInfoPtr, nullptr);
}

TEST(Parse, EmptyUserUserContentsDecodeNothing) {
  Peer peer(1);
  // Length 1 leaves the discriminator and no contents. This succeeds, so a caller must check the
  // pointer for null even after a result of 0.
  const std::vector<uint8_t> o = Octets("08 02 00 05 07 7e 00 01 05");
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, o.data(),
                                   static_cast<int>(o.size())),
            0u);
  EXPECT_EQ(peer.in->h323UserInfoPtr, nullptr);
}

TEST(Parse, IntoTheCallersAreaAllocatesNothing) {
  Peer a(0x0101), b(0x0101);
  UserInfo info(Emsetup_chosen);
  const std::vector<uint8_t> setup = BuiltSetup(&a, &info);
  // uint64_t elements give the area 8-octet alignment for the decoded structures; 8192 of them
  // make 65536 octets.
  std::vector<uint64_t> area(8192);
  // Pointer and size must both be set before the parse: they hand the parser the area to decode
  // into, and the pointer must still be the same afterwards.
  b.in->h323UserInfoPtr = reinterpret_cast<EmH323_UserInformation*>(area.data());
  b.in->userInfoSize = static_cast<uint32_t>(area.size() * sizeof(uint64_t));
  ASSERT_EQ(EmH225Q931ParseMessage(&b.ctx, b.in.get(), &b.asn1, setup.data(),
                                   static_cast<int>(setup.size())),
            0u);
  const EmH323_UserInformation* got = b.in->h323UserInfoPtr;
  EXPECT_EQ(static_cast<const void*>(got), area.data());
  const EmSetup_UUIE& s = got->h323_uu_pdu.h323_message_body.u.setup;
  // Checked together with the setup member read above, since choice tells which member of the
  // union is valid.
  EXPECT_EQ(got->h323_uu_pdu.h323_message_body.choice, Emsetup_chosen);
  ASSERT_EQ(s.sourceAddress.count, 1u);
  EXPECT_STREQ(s.sourceAddress.value[0].u.dialledDigits, "4711");
  // The address list is a separate array reached through a pointer, so its position is checked
  // too; a list allocated elsewhere would lie outside lo to lo + userInfoSize.
  const auto* lo = reinterpret_cast<const uint8_t*>(area.data());
  const auto* at = reinterpret_cast<const uint8_t*>(s.sourceAddress.value);
  EXPECT_TRUE(at >= lo && at < lo + b.in->userInfoSize) << "what it owns is in the area too";
  // area is destroyed before b, so the pointer into it is cleared first.
  b.in->h323UserInfoPtr = nullptr;
}

TEST(Parse, ArgumentsAreChecked) {
  Peer peer(1);
  // The SETUP ACKNOWLEDGE that an earlier test parses with result 0, so each refusal here is due
  // to the one argument replaced.
  const std::vector<uint8_t> o = Octets("08 02 00 05 0d");
  const int n = static_cast<int>(o.size());
  EXPECT_EQ(EmH225Q931ParseMessage(nullptr, peer.in.get(), &peer.asn1, o.data(), n),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, nullptr, &peer.asn1, o.data(), n),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), nullptr, o.data(), n),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, nullptr, n),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, o.data(), 0),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931ParseMessage(&peer.ctx, peer.in.get(), &peer.asn1, o.data(), -1),
            EM_H225CS_E_INVALID_PARAM);
}

// ---- Building ------------------------------------------------------------------------

TEST(Build, UserUserWithDiscriminator5AfterTheOtherElements) {
  Peer peer(0x0101);
  UserInfo info(Emsetup_chosen);
  const std::vector<uint8_t> setup = BuiltSetup(&peer, &info);
  const std::string hex = Hex(setup.data(), setup.size());
  // 20 hex digits are 10 octets: 5 of header with reference 0x0101 and type 05, then the Bearer
  // capability of 5.
  EXPECT_EQ(hex.substr(0, 20), "0802010105040388d0a5");
  ASSERT_GE(setup.size(), 14u);
  EXPECT_EQ(setup[10], 0x7E);
  // 13 is the 10 octets before the User-user plus its id and two length octets. The sum matches
  // the size only if the User-user runs exactly to the end: a message of 113 octets must carry the
  // length 100.
  EXPECT_EQ((setup[11] << 8 | setup[12]) + 13u, setup.size());
  EXPECT_EQ(setup[13], 0x05);
}

TEST(Build, ClearUserUserFlagWritesNoUserUser) {
  Peer peer(0x0101);
  UserInfo info(Emsetup_chosen);
  // Tells the request which record to fill, so it has to be set before the call.
  peer.result.outMsgPtr = peer.out.get();
  ASSERT_EQ(EmH225Q931UserRequest(&peer.ctx, EM_Q931_STIM_SETUP_REQ, 0, nullptr, 0, &peer.result),
            0u);
  // User information is supplied but the User-user flag is left clear. The flag decides, so the
  // message ends after the Bearer capability.
  peer.out->h323UserInfoPtr = &info.uuie;
  std::vector<uint8_t> buffer(512);
  // Passed in as the buffer's size and returned as the number of octets written.
  int length = static_cast<int>(buffer.size());
  ASSERT_EQ(EmH225Q931BuildMessage(&peer.ctx, peer.out.get(), &peer.asn1, buffer.data(), &length),
            0u);
  EXPECT_EQ(Hex(buffer.data(), static_cast<size_t>(length)), "0802010105040388d0a5");
}

TEST(Build, RebuildingTheSameRecordKeepsItsStorage) {
  Peer peer(0x0101);
  UserInfo info(Emsetup_chosen);
  const std::vector<uint8_t> first = BuiltSetup(&peer, &info);
  // The count of storage in use after the first build. A rebuild that took new storage instead of
  // reusing the User-user's would raise it and in the end fill the 2048 octets.
  const uint16_t used = peer.out->q931Msg.q931rec.used;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(peer.Build(&info), first) << i;
    EXPECT_EQ(peer.out->q931Msg.q931rec.used, used) << i;
  }
  // A longer value after a shorter one, and back.
  info.AddToken();
  const std::vector<uint8_t> longer = peer.Build(&info);
  EXPECT_GT(longer.size(), first.size());
  // Clears only the presence bit. The token stays in the structure but is no longer encoded, so
  // the value is as short as at first.
  info.uuie.h323_uu_pdu.h323_message_body.u.setup.bit_mask &= ~EmSetup_UUIE_tokens_present;
  EXPECT_EQ(peer.Build(&info), first);
  // The storage has to shrink with the value as well: octets left over from the longer one would
  // show up here.
  EXPECT_EQ(peer.out->q931Msg.q931rec.used, used);
}

TEST(Build, ElementsAllocatedAfterTheUserUserSurviveARebuild) {
  Peer peer(0x0101);
  UserInfo info(Emsetup_chosen);
  const std::vector<uint8_t> first = BuiltSetup(&peer, &info);
  void* form = nullptr;
  // Allocated after the build, so the Display lies in storage behind the User-user contents, which
  // the next build writes again.
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_DISPLAY, &peer.out->q931Msg, &form), 0u);
  std::strcpy(static_cast<EmQ931Display*>(form)->text, "Lab 4");
  // Allocation alone does not put an element in the message; the flag marks it for writing.
  EmQ931SetIEFlag(&peer.out->q931Msg, EM_Q931_IE_DISPLAY);
  const std::vector<uint8_t> second = peer.Build(&info);
  // Taken after the Display was added, since that raises the count; the rebuild below must not
  // raise it further.
  const uint16_t used = peer.out->q931Msg.q931rec.used;
  // The Display takes 7 octets, 28 05 and the five characters of the text, so the User-user moves
  // from offset 10 to 17. The elements are written in the order of the message and not in that of
  // their allocation.
  EXPECT_EQ(Hex(second.data(), 17), "0802010105040388d0a528054c61622034");
  EXPECT_EQ(std::vector<uint8_t>(second.begin() + 17, second.end()),
            std::vector<uint8_t>(first.begin() + 10, first.end()));
  EXPECT_EQ(peer.Build(&info), second);
  EXPECT_EQ(peer.out->q931Msg.q931rec.used, used);
}

TEST(Build, AnElementAllocatedRightAfterAnEmptyUserUserIsKept) {
  Peer peer(0x0101);
  UserInfo info(Emsetup_chosen);
  peer.result.outMsgPtr = peer.out.get();
  ASSERT_EQ(EmH225Q931UserRequest(&peer.ctx, EM_Q931_STIM_SETUP_REQ, 0, nullptr, 0, &peer.result),
            0u);
  // The User-user first, without a variable part, then a 4-octet Signal.
  void* form = nullptr;
  // Reserves the User-user while it has no contents, so the Signal allocated next sits where those
  // contents would otherwise go. The build must find them another place and leave the Signal
  // alone.
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_USER_USER, &peer.out->q931Msg, &form), 0u);
  ASSERT_EQ(EmQ931AllocIE(EM_Q931_IE_SIGNAL, &peer.out->q931Msg, &form), 0u);
  static_cast<EmQ931Signal*>(form)->value = 0x4F;
  EmQ931SetIEFlag(&peer.out->q931Msg, EM_Q931_IE_SIGNAL);
  const std::vector<uint8_t> first = peer.Build(&info);
  // 34 01 4f after the first 10 octets is the Signal with its value intact; contents written over
  // it would have changed the 4f.
  EXPECT_EQ(Hex(first.data(), 13), "0802010105040388d0a534014f");
  const uint16_t used = peer.out->q931Msg.q931rec.used;
  EXPECT_EQ(peer.Build(&info), first);
  EXPECT_EQ(peer.out->q931Msg.q931rec.used, used);
}

TEST(Build, ValueLargerThanTheStorageFailsWithTheAsn1Code) {
  Peer peer(0x0101);
  UserInfo info(Emsetup_chosen);
  std::vector<uint8_t> big(3000, 0xAB);
  EmSetup_UUIE& s = info.uuie.h323_uu_pdu.h323_message_body.u.setup;
  s.sourceInfo.bit_mask |= 0x80;  // nonStandardData
  s.sourceInfo.nonStandardData.nonStandardIdentifier.choice = 2;  // h221NonStandard
  // Holds a count and a pointer to the octets of big, so big must stay alive until the build is
  // done.
  s.sourceInfo.nonStandardData.data = {static_cast<uint32_t>(big.size()), big.data()};
  peer.result.outMsgPtr = peer.out.get();
  ASSERT_EQ(EmH225Q931UserRequest(&peer.ctx, EM_Q931_STIM_SETUP_REQ, 0, nullptr, 0, &peer.result),
            0u);
  peer.out->h323UserInfoPtr = &info.uuie;
  // Without this flag the User-user would be left out and the build would succeed, as in
  // ClearUserUserFlagWritesNoUserUser.
  EmQ931SetIEFlag(&peer.out->q931Msg, EM_Q931_IE_USER_USER);
  // Much larger than the 3000-octet value, so the buffer cannot be the limit that is hit; the
  // 2048-octet storage is.
  std::vector<uint8_t> buffer(8192);
  int length = static_cast<int>(buffer.size());
  const uint32_t rc =
      EmH225Q931BuildMessage(&peer.ctx, peer.out.get(), &peer.asn1, buffer.data(), &length);
  EXPECT_EQ(EmResultFacility(rc), EM_FACILITY_ASN1) << std::hex << rc;
  // A failed build leaves the length as it was passed in, so the result code has to be checked
  // before length is taken as a count of octets.
  EXPECT_EQ(length, 8192) << "nothing written";
  EXPECT_LE(peer.out->q931Msg.q931rec.used, EM_Q931_STORAGE_SIZE);
}

TEST(Build, BufferTooSmallFailsWithoutWritingPastIt) {
  Peer peer(0x0101);
  UserInfo info(Emsetup_chosen);
  const std::vector<uint8_t> full = BuiltSetup(&peer, &info);
  // One octet less than the message needs, followed by 16 guard octets that the build is not told
  // about.
  std::vector<uint8_t> buffer(full.size() - 1 + 16, 0xCD);
  int length = static_cast<int>(full.size() - 1);
  EXPECT_EQ(EmH225Q931BuildMessage(&peer.ctx, peer.out.get(), &peer.asn1, buffer.data(), &length),
            EM_Q931_E_INVALID_PARAM);
  EXPECT_EQ(std::count(buffer.end() - 16, buffer.end(), 0xCD), 16);
  int zero = 0;
  EXPECT_EQ(EmH225Q931BuildMessage(&peer.ctx, peer.out.get(), &peer.asn1, buffer.data(), &zero),
            EM_H225CS_E_INVALID_PARAM);
  EXPECT_EQ(EmH225Q931BuildMessage(&peer.ctx, peer.out.get(), nullptr, buffer.data(), &length),
            EM_H225CS_E_INVALID_PARAM);
}

// ---- Traces -----------------------------------------------------------------------------

int PrintTo(void* stream, const char* format, ...) EM_PRINTF_LIKE(2, 3);
// Installed as the print function of the ASN.1 run-time. printStream comes back as stream, so it
// must point to a vector of strings. Each call adds one entry of at most 511 characters.
int PrintTo(void* stream, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<std::vector<std::string>*>(stream)->push_back(text);
  return 0;
}

std::string Utf8Of(const char16_t* s, size_t n) {
  std::string out;
  // Keeps the low octet of each unit, which is right for ASCII characters only.
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(s[i]);
  return out;
}

TEST(Traces, NeverCarryTheTokensOfTheMessages) {
  Peer a(0x0101), b(0x0101);
  // The run-time's own PDU traces too.
  std::vector<std::string> pduTraces;
  for (Peer* p : {&a, &b}) {
    ASSERT_EQ(EmASN1SetEncodingFlags(&p->asn1, kAsn1TracePdu), 0u);
    ASSERT_EQ(EmASN1SetDecodingFlags(&p->asn1, kAsn1TracePdu), 0u);
    // Both directions report through the same vector: a while it encodes the SETUP and b while it
    // decodes it.
    p->asn1.world.print = PrintTo;
    p->asn1.world.printStream = &pduTraces;
  }
  UserInfo info(Emsetup_chosen);
  info.AddToken();
  TraceCapture& trace = TraceCapture::Get();
  trace.Start();
  const std::vector<uint8_t> setup = BuiltSetup(&a, &info);
  // The receiving side handles the token too, so its traces are captured before the trace is
  // switched off.
  EXPECT_EQ(b.Receive(setup), 0u);
  trace.on = false;
  // Proves that the token crossed the wire; otherwise the searches below would find nothing simply
  // because nothing was sent.
  ASSERT_EQ(b.in->h323UserInfoPtr->h323_uu_pdu.h323_message_body.u.setup.tokens.count, 1u);

  std::vector<std::string> all = trace.lines;
  all.insert(all.end(), pduTraces.begin(), pduTraces.end());
  // Empty captures would satisfy every search, so both sources must have produced output.
  EXPECT_FALSE(pduTraces.empty());
  EXPECT_GT(trace.lines.size(), 10u);
  const std::string password = Utf8Of(info.password, 8);
  const std::string challenge = Hex(info.challenge, 8);
  std::string upper = challenge;
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& line : all) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    // 8 digits are the first 4 of the 8 challenge octets, so a dump that shows only the beginning
    // is found as well. The search is repeated in upper case because a trace may print either.
    EXPECT_EQ(line.find(challenge.substr(0, 8)), std::string::npos) << line;
    EXPECT_EQ(line.find(upper.substr(0, 8)), std::string::npos) << line;
  }
}

// ---- A call between two stack instances -------------------------------------------------

TEST(Call, SetupProceedingConnectReleaseComplete) {
  // The callee starts without a call reference and takes it from the SETUP it receives.
  Peer caller(0x0101), callee(0);
  // The fake timers are shared by all tests, so calls recorded earlier have to go before the list
  // is compared at the end.
  FakeTimers::Get().Reset();
  UserInfo setup(Emsetup_chosen), proceeding(EmcallProceeding_chosen),
      connect(Emh323_message_body_connect_chosen), release(EmreleaseComplete_chosen);

  // SETUP: the caller waits for an answer under T303.
  const std::vector<uint8_t> s = caller.Send(EM_Q931_STIM_SETUP_REQ, &setup);
  EXPECT_EQ(caller.ctx.currentState, 1u);
  EXPECT_EQ(caller.ctx.runningTimer, EM_Q931_TIMER_T303);
  ASSERT_EQ(callee.Receive(s), 0u);
  EXPECT_EQ(callee.result.flags, EM_H225Q931_FLAG_INDICATION);
  EXPECT_EQ(callee.result.indication, EM_H225Q931_IND_SETUP);
  EXPECT_EQ(callee.ctx.currentState, 6u);
  // The callee answers on the call reference it received (flag inverted).
  EXPECT_EQ(callee.in->q931Msg.q931rec.crv, 0x8101);
  // Done by the test, as the callee's user would do it. 0x8101 goes out as 81 01, and the caller
  // inverts the flag back to its own 0x0101.
  callee.ctx.crv = callee.in->q931Msg.q931rec.crv;
  const auto& got = callee.in->h323UserInfoPtr->h323_uu_pdu.h323_message_body;
  // Stops the test on another choice, since u.setup may only be read when choice selects it.
  ASSERT_EQ(got.choice, Emsetup_chosen);
  EXPECT_EQ(std::vector<uint8_t>(got.u.setup.conferenceID.value, got.u.setup.conferenceID.value + 16),
            std::vector<uint8_t>(setup.guid, setup.guid + 16));

  // CALL PROCEEDING: T303 gives way to T310.
  const std::vector<uint8_t> p = callee.Send(EM_Q931_STIM_PROCEEDING_REQ, &proceeding);
  EXPECT_EQ(callee.ctx.currentState, 9u);
  EXPECT_EQ(p[2], 0x81) << "the answer carries the flag of the answering side";
  ASSERT_EQ(caller.Receive(p), 0u);
  EXPECT_EQ(caller.in->q931Msg.q931rec.crv, 0x0101);
  EXPECT_EQ(caller.result.indication, EM_H225Q931_IND_CALL_PROCEEDING);
  EXPECT_EQ(caller.ctx.currentState, 3u);
  EXPECT_EQ(caller.ctx.runningTimer, EM_Q931_TIMER_T310);

  // CONNECT: the call is active at both ends, no timer runs.
  const std::vector<uint8_t> c = callee.Send(EM_Q931_STIM_SETUP_RSP, &connect);
  EXPECT_EQ(callee.result.indication, EM_H225Q931_IND_CONNECT_SENT);
  EXPECT_EQ(callee.ctx.currentState, 10u);
  ASSERT_EQ(caller.Receive(c), 0u);
  EXPECT_EQ(caller.result.indication, EM_H225Q931_IND_CONNECT);
  EXPECT_EQ(caller.ctx.currentState, 10u);
  // A timer value of 0 means that none is running.
  EXPECT_EQ(caller.ctx.runningTimer, 0u);

  // RELEASE COMPLETE from the caller: both back to Null.
  const std::vector<uint8_t> r = caller.Send(EM_Q931_STIM_RELEASE_REQ, &release);
  EXPECT_EQ(caller.ctx.currentState, 0u);
  ASSERT_EQ(callee.Receive(r), 0u);
  EXPECT_EQ(callee.result.indication, EM_H225Q931_IND_RELEASE_COMPLETE);
  EXPECT_EQ(callee.ctx.currentState, 0u);
  EXPECT_EQ(callee.in->h323UserInfoPtr->h323_uu_pdu.h323_message_body.choice,
            EmreleaseComplete_chosen);

  // The caller's T303 and T310, each started once and stopped once. The stop of T303 comes before
  // the start of T310, and the release adds no call because CONNECT had already stopped the last
  // timer.
  const std::vector<std::string> timers = {"start 2 4", "stop 256", "start 3 10", "stop 257"};
  EXPECT_EQ(FakeTimers::Get().calls, timers);
}

TEST(Call, StatusEnquiryIsAnsweredWithTheCallState) {
  Peer a(0x0101), b(0);
  UserInfo setup(Emsetup_chosen);
  ASSERT_EQ(b.Receive(a.Send(EM_Q931_STIM_SETUP_REQ, &setup)), 0u);
  // The STATUS that b builds later takes its reference from here, which is why it begins 08 02 81
  // 01.
  b.ctx.crv = b.in->q931Msg.q931rec.crv;
  const std::vector<uint8_t> enquiry = a.Send(EM_Q931_STIM_STATUS_ENQ_REQ, nullptr);
  EXPECT_EQ(Hex(enquiry.data(), enquiry.size()), "0802010175");
  ASSERT_EQ(b.Receive(enquiry), 0u);
  // Receiving the enquiry only prepares the answer in b.out and asks for it to be sent; the test
  // then builds it itself.
  EXPECT_EQ(b.result.flags, EM_H225Q931_FLAG_SEND);
  std::vector<uint8_t> status(64);
  int length = static_cast<int>(status.size());
  ASSERT_EQ(EmH225Q931BuildMessage(&b.ctx, b.out.get(), &b.asn1, status.data(), &length), 0u);
  // The last three octets, 14 01 06, are the Call state element: b reached state 6 on receiving
  // the SETUP.
  EXPECT_EQ(Hex(status.data(), static_cast<size_t>(length)), "080281017d0802809e140106");
  // Cut to the octets written, as the buffer has 64.
  ASSERT_EQ(a.Receive(std::vector<uint8_t>(status.begin(), status.begin() + length)), 0u);
  EXPECT_EQ(a.result.indication, EM_H225Q931_IND_STATUS);
  // The STATUS is reported but does not move the call: a stays in the state it entered with its
  // SETUP.
  EXPECT_EQ(a.ctx.currentState, 1u);
}

}  // namespace

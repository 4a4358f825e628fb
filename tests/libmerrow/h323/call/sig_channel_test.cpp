// The call-signalling channel on a socket pair: TPKT framing both ways,
// the SETUP with its fast-start offer, INFORMATION with DVRX frames under
// both profiles (with the integrity check and the AES counter-mode cipher
// checked by OpenSSL), the downlink frames to the front end's queue, the
// keep-alive options on a live TCP socket, the server's ping requests and
// their answers, the fast-start answer and the closing reports. Every
// message sent is dissected by tshark and checked by Erlang's aligned-PER
// codec.
#include "tests/libmerrow/h323/call/sig_channel_fixture.h"

namespace {

using namespace sig_test;

// An encrypted channel wraps its audio capability in an h235Media, a plain one holds it directly.
// Reading the wrong union member would give nonsense, so the tests go through here for both.
const EmAudioCapability& Audio(const EmDataType& t) {
  return t.choice == Emh235Media_chosen ? t.u.h235Media.mediaType.u.audioData : t.u.audioData;
}

TEST_F(SigChannel, SetupCarriesTheCallAndTheWholeOffer) {
  // Under the password profile the SETUP carries no clear token, which is why the generic data is
  // expected to be absent further down.
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Received& r = Read();
  EXPECT_EQ(r.q931[0], 0x08);
  EXPECT_EQ(r.q931[1], 2);  // two-octet call reference 1, from the originator
  EXPECT_EQ(r.q931[2], 0x00);
  EXPECT_EQ(r.q931[3], 0x01);
  EXPECT_EQ(r.q931[4], EM_Q931_SETUP);
  // Identifier, length 3 and contents of the bearer capability. It is searched for rather than
  // expected at an offset, so other elements may stand before it.
  const std::vector<uint8_t> bearer = {0x04, 0x03, 0x80, 0x90, 0xA2};
  EXPECT_NE(std::search(r.q931.begin(), r.q931.end(), bearer.begin(), bearer.end()), r.q931.end());
  const EmH323_UserInformation* ui = r.msg->h323UserInfoPtr;
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(ui->h323_uu_pdu.h323_message_body.choice, Emsetup_chosen);
  const EmSetup_UUIE& s = ui->h323_uu_pdu.h323_message_body.u.setup;
  // The whole mask is compared, not single bits, so an optional field that is added or lost fails
  // here even if nothing below looks at it.
  EXPECT_EQ(s.bit_mask, EmSetup_UUIE_callIdentifier_present | EmSetup_UUIE_fastStart_present |
                            EmmediaWaitForConnect_present | EmcanOverlapSend_present);
  // The call identifier and the conference identifier are expected to be the same 16 octets.
  const uint8_t callId[16] = {0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 127, 0, 0, 2};
  ASSERT_EQ(s.callIdentifier.guid.length, 16);
  EXPECT_EQ(memcmp(s.callIdentifier.guid.value, callId, 16), 0);
  EXPECT_EQ(memcmp(s.conferenceID.value, callId, 16), 0);
  EXPECT_EQ(s.conferenceGoal.choice, EmcallIndependentSupplementaryService_chosen);
  EXPECT_EQ(s.callType.choice, EmpointToPoint_chosen);
  EXPECT_TRUE(s.mediaWaitForConnect);
  EXPECT_TRUE(s.canOverlapSend);
  EXPECT_FALSE(ui->h323_uu_pdu.h245Tunnelling);
  EXPECT_FALSE(ui->h323_uu_pdu.bit_mask & EmH323_UU_PDU_genericData_present);

  // Ten entries in five groups, three cipher kinds: AES, ZRC, none.
  ASSERT_EQ(s.fastStart.count, 30u);
  const uint16_t codecs[] = {EmAudioCapability_g711Ulaw64k_chosen, EmAudioCapability_g711Alaw64k_chosen,
                             EmAudioCapability_g729AnnexAwAnnexB_chosen,
                             EmAudioCapability_g729AnnexA_chosen, EmgenericAudioCapability_chosen};
  // G.726 counts samples: 80 a 10 ms frame.
  const int forward[] = {20, 20, 2, 2, 160};
  const int reverse[] = {30, 30, 3, 3, 240};
  // Channels come in pairs, forward then reverse. For i = 14 the group is 7 % 5 = 2 and the kind
  // 14 / 10 = 1: channels 15 and 16 offer the third codec with ZRC, at 2 frames forward and 3 in
  // reverse.
  for (uint32_t i = 0; i < 30; i += 2) {
    const int group = static_cast<int>(i / 2) % 5;
    const int kind = static_cast<int>(i / 10);  // 0 AES, 1 ZRC, 2 none
    const EmOpenLogicalChannel& f = Olc(s.fastStart.value[i]);
    const EmOpenLogicalChannel& b = Olc(s.fastStart.value[i + 1]);
    SCOPED_TRACE("channel " + std::to_string(i + 1));
    EXPECT_EQ(f.forwardLogicalChannelNumber, i + 1);
    EXPECT_EQ(b.forwardLogicalChannelNumber, i + 2);
    EXPECT_FALSE(f.bit_mask & EmOpenLogicalChannel_reverseLogicalChannelParameters_present);
    const EmDataType& ft = f.forwardLogicalChannelParameters.dataType;
    EXPECT_EQ(ft.choice, kind == 2 ? EmDataType_audioData_chosen : Emh235Media_chosen);
    EXPECT_EQ(Audio(ft).choice, codecs[group]);
    // The generic capability has its value inside parameters that must be collapsed first. The
    // other codecs are read through g711Ulaw64k whichever was chosen, which relies on the union's
    // simple members sharing their place and type.
    const int fv = codecs[group] == EmgenericAudioCapability_chosen
                       ? H245CallControl::processGenericAudioCapabilityCollasping(Audio(ft), _g726OID)
                       : Audio(ft).u.g711Ulaw64k;
    EXPECT_EQ(fv, forward[group]);
    EXPECT_EQ(f.forwardLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters.sessionID, 1);
    // The reverse channel describes its media only in the reverse parameters; its forward part has
    // to be null data without multiplex parameters.
    ASSERT_TRUE(b.bit_mask & EmOpenLogicalChannel_reverseLogicalChannelParameters_present);
    EXPECT_EQ(b.forwardLogicalChannelParameters.dataType.choice, EmnullData_chosen);
    EXPECT_EQ(b.forwardLogicalChannelParameters.multiplexParameters.choice, EmmultiplexParameters_none_chosen);
    const EmDataType& rt = b.reverseLogicalChannelParameters.dataType;
    const int rv = codecs[group] == EmgenericAudioCapability_chosen
                       ? H245CallControl::processGenericAudioCapabilityCollasping(Audio(rt), _g726OID)
                       : Audio(rt).u.g711Ulaw64k;
    EXPECT_EQ(rv, reverse[group]);
    const auto& h = b.reverseLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters;
    EXPECT_EQ(h.sessionID, 1);
    const uint16_t rtp = h.mediaChannel.u.unicastAddress.u.iPAddress.tsapIdentifier;
    const uint16_t rtcp = h.mediaControlChannel.u.unicastAddress.u.iPAddress.tsapIdentifier;
    // RTP takes an even port and RTCP the odd one after it. The limits checked below are those set
    // in SetUp.
    EXPECT_EQ(rtp % 2, 0);
    EXPECT_EQ(rtcp, rtp + 1);
    EXPECT_GE(rtp, 4000);
    EXPECT_LE(rtp, 10000);
    EXPECT_TRUE(h.silenceSuppression);
    if (kind != 2) {
      const auto& alg = rt.u.h235Media.encryptionAuthenticationAndIntegrity.encryptionCapability;
      ASSERT_EQ(alg.count, 1u);
      // Arcs 6 and 7 of the identifier tell the ciphers apart: 5, 1 for AES and 2, 2 for ZRC.
      // FastStartAnswerTable builds its AES identifier with the same 5, 1.
      EXPECT_EQ(alg.value[0].u.algorithm.value[6], kind == 0 ? 5u : 2u);
      EXPECT_EQ(alg.value[0].u.algorithm.value[7], kind == 0 ? 1u : 2u);
    }
  }
  // The audio task learnt the local RTP port.
  const auto audio = AudioQueue();
  // One message for the whole offer, however many channels it has.
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0][4], stRTPSRC);
}

// A button push posted to the HCM side leaves as INFORMATION: under the
// password profile the plain octets under entry 4; under the key exchange
// a clear token signed with HMAC-SHA1 and the octets AES-CTR encrypted.
TEST_F(SigChannel, UplinkDvrxFrameUnderBothProfiles) {
  const uint8_t frame[] = {0x05, 0x38, 0x00, 0x01, 0x02};
  shortPacket p{};
  memcpy(p.data, frame, sizeof frame);
  p.length = sizeof frame;
  {
    // The session lives in this inner block, so the channel must be closed before the block ends:
    // the call-control classes hold only a pointer to it.
    PwdSymEncSession session(CString("secret"));
    Open(&session);
    Read();
    Connect();
    ASSERT_EQ(H225Q931CallControl::sendInfoMsg(p, true), 0);
    Received& r = Read();
    EXPECT_EQ(r.q931[4], EM_Q931_INFORMATION);
    const auto& pdu = r.msg->h323UserInfoPtr->h323_uu_pdu;
    EXPECT_EQ(pdu.h323_message_body.choice, Emempty_chosen);
    EXPECT_FALSE(pdu.bit_mask & EmH323_UU_PDU_genericData_present);
    ASSERT_EQ(pdu.nonStandardControl.count, 1u);
    const EmNonStandardParameter& n = pdu.nonStandardControl.value[0];
    EXPECT_TRUE(mHAL_ras_OIDIsEqual(n.nonStandardIdentifier.u.object, *mHAL_ras_OidTableEntry(4)));
    EXPECT_EQ(std::vector<uint8_t>(n.data.value, n.data.value + n.data.length),
              std::vector<uint8_t>(frame, frame + sizeof frame));
    H225Q931CallControl::closeSignalingChannel(0);
  }
  // The close took the transport: a new connection.
  NewTransport();
  TestEkeSession session({0xA1, 0xB2, 0xC3, 0xD4});
  Open(&session);
  Read();
  Connect();
  // Read before sending, because the token carries the counter's value from before the step: if it
  // is n here, the message says n and the counter then stands at n + 1.
  const uint32_t before = H225Q931CallControl::sequenceNumber();
  ASSERT_EQ(H225Q931CallControl::sendInfoMsg(p, true), 0);
  Received& r = Read();
  EXPECT_EQ(H225Q931CallControl::sequenceNumber(), before + 1);
  const auto& pdu = r.msg->h323UserInfoPtr->h323_uu_pdu;
  ASSERT_TRUE(pdu.bit_mask & EmH323_UU_PDU_genericData_present);
  ASSERT_EQ(pdu.genericData.count, 1u);
  const auto& raw = pdu.genericData.value[0].parameters.value[0].content.u.raw;
  // The token: sequence, check value, session, and the check value is
  // HMAC-SHA1 over the message with its place zeroed.
  _EmASN1Context tokens{};
  // The token is a PDU of its own inside the raw octets, so it needs a context for its own type
  // and a second decoding.
  ASSERT_EQ(EmASN1InitContext(&tokens, EM_ASN1_PDUTYPE_H225_CLEARTOKEN), 0u);
  void* tv = nullptr;
  uint8_t* src = raw.value;
  uint32_t n = raw.length;
  ASSERT_EQ(EmASN1DecodePDU(&tokens, &tv, 0, &src, &n), 0u);
  const auto* token = static_cast<const EmClearToken*>(tv);
  ASSERT_EQ(token->profileInfo.count, 3u);
  // The elements come in a fixed order: sequence number 7, check value 6, session 5. ServerSends
  // builds its tokens in the same order.
  EXPECT_EQ(token->profileInfo.value[0].elementID, 7);
  const uint32_t seq = before;
  // The sequence number goes out high octet first: 1 is 00 00 00 01.
  const uint8_t seqOctets[4] = {static_cast<uint8_t>(seq >> 24), static_cast<uint8_t>(seq >> 16),
                                static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
  EXPECT_EQ(memcmp(token->profileInfo.value[0].element.u.octets.value, seqOctets, 4), 0);
  EXPECT_EQ(token->profileInfo.value[1].elementID, 6);
  // Copied out because the decoded token is freed a few lines down, while the value is still
  // needed for the search and the comparison.
  std::vector<uint8_t> icv(token->profileInfo.value[1].element.u.octets.value,
                           token->profileInfo.value[1].element.u.octets.value + 12);
  EXPECT_EQ(token->profileInfo.value[2].elementID, 5);
  EmASN1FreePDU(&tokens, tv);
  EmASN1UnInitContext(&tokens);
  // Works on a copy: r.q931 itself is dissected at the end of the test and has to keep the check
  // value.
  std::vector<uint8_t> zeroed = r.q931;
  auto at = std::search(zeroed.begin(), zeroed.end(), icv.begin(), icv.end());
  ASSERT_NE(at, zeroed.end());
  // The handset computed the HMAC while this place was zero, so it must be zero again or the
  // result could not match. Only the first 12 of the 20 octets are sent, and only those are
  // compared.
  std::fill(at, at + 12, 0);
  uint8_t mac[20];
  unsigned macLength = 0;
  HMAC(EVP_sha1(), kAuthKey, sizeof kAuthKey, zeroed.data(), zeroed.size(), mac, &macLength);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 12), icv);

  // The frame: privateControl under entry 8, AES-128-CTR from the counter
  // block 0x3636 | IV | counter.
  ASSERT_EQ(pdu.nonStandardControl.count, 1u);
  const EmNonStandardParameter& ns = pdu.nonStandardControl.value[0];
  EXPECT_TRUE(mHAL_ras_OIDIsEqual(ns.nonStandardIdentifier.u.object, *mHAL_ras_OidTableEntry(8)));
  // The constructor is given a copy since ns is const. accepted starts at -1, so the 0 asserted
  // below must have been written by the constructor.
  EmNonStandardParameter copy = ns;
  int accepted = -1;
  NsdMessage m(copy, accepted);
  ASSERT_EQ(accepted, 0);
  ASSERT_EQ(m.ProcIncomingMsg(), 0);
  ASSERT_EQ(m.choice, H225eprivateControl_chosen);
  const H225eEncryptedMessage& e = m.u.privateControl;
  ASSERT_EQ(e.initVect.length, 12u);
  // Counter mode adds no padding, so the ciphertext is exactly as long as the frame.
  ASSERT_EQ(e.message.length, sizeof frame);
  // Two octets 0x36, the 12 of the initialisation vector and a two-octet counter that starts at 0:
  // 2 + 12 + 2 = 16.
  uint8_t block[16] = {0x36, 0x36};
  memcpy(block + 2, e.initVect.value, 12);
  uint8_t out[sizeof frame];
  int outLength = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kEncKey, block);
  EVP_DecryptUpdate(ctx, out, &outLength, e.message.value, sizeof frame);
  EVP_CIPHER_CTX_free(ctx);
  const bool found = memcmp(out, frame, sizeof frame) == 0;
  EXPECT_TRUE(found) << "the privateControl's ciphertext does not give the frame";
}

// A SETUP under the key exchange restarts the token sequence at 0; a
// session identifier that holds the placeholder makes it occur twice, so
// the message is rebuilt once with a new placeholder and its token made
// again, and goes out with one check value.
// The frames the front end posts: N from 5 to 56 behind 03 00 00 N; any
// other is refused before it is copied.
TEST_F(SigChannel, UplinkFramesAreCheckedBeforeTheyAreSent) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  // Builds a frame whose header announces n, filled with 0x42 and at least as long as its header.
  // The second octet is a parameter so that a bad header can be made.
  auto frame = [](int n, uint8_t second) {
    std::vector<uint8_t> f = {3, second, 0, static_cast<uint8_t>(n)};
    f.resize(static_cast<size_t>(n) < 4 ? 4 : static_cast<size_t>(n), 0x42);
    return f;
  };
  // The rows sit on both sides of each limit: 5 and 56 pass, 4 and 57 do not. The last two break
  // one rule each: a second octet other than 0, and a length argument of 8 for a header that says
  // 9.
  const struct {
    std::vector<uint8_t> bytes;
    int length;
    bool sent;
  } cases[] = {
      {frame(9, 0), 9, true},   {frame(5, 0), 5, true},  {frame(56, 0), 56, true},
      {frame(4, 0), 4, false},  {frame(57, 0), 57, false}, {frame(9, 1), 9, false},
      {frame(9, 0), 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    mHAL_api_SendDVRX(c.bytes.data(), c.length);
    uint8_t one;
    // Peeks without blocking: the octet stays in the socket, so Read still finds a whole packet,
    // and for a refused frame the test goes on where Read would wait for ever.
    const bool sent = recv(pair_[1], &one, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
    EXPECT_EQ(sent, c.sent);
    if (!sent) continue;
    Received& r = Read();
    const auto& n = r.msg->h323UserInfoPtr->h323_uu_pdu.nonStandardControl.value[0];
    // The four header octets are not sent on: a frame of 9 arrives as 5 octets of data.
    EXPECT_EQ(n.data.length, static_cast<uint32_t>(c.length - 4));
  }
}

TEST_F(SigChannel, AnIcvRebuildMakesTheTokenAgain) {
  // Copied because the rebuild changes what Q931Msg::ICV() points at. Used as the session
  // identifier, the placeholder stands in the first build twice, once as the session and once
  // where the check value belongs.
  std::vector<uint8_t> sid(Q931Msg::ICV(), Q931Msg::ICV() + kQ931IcvLength);
  TestEkeSession session(sid);
  Open(&session);
  // Under the key exchange Open already sends a signed SETUP, so the rebuild has happened by the
  // time this message is read.
  Received& r = Read();
  EXPECT_TRUE(Logged("H225Q931OutgoingMsg::Validate: Multiple ICVs - need to try again"));
  const auto& pdu = r.msg->h323UserInfoPtr->h323_uu_pdu;
  ASSERT_TRUE(pdu.bit_mask & EmH323_UU_PDU_genericData_present);
  // The new placeholder no longer occurs: it was replaced by the value.
  std::vector<uint8_t> marker(Q931Msg::ICV(), Q931Msg::ICV() + kQ931IcvLength);
  EXPECT_EQ(std::search(r.q931.begin(), r.q931.end(), marker.begin(), marker.end()), r.q931.end());
  // The session's copy of the old placeholder is there once.
  EXPECT_NE(std::search(r.q931.begin(), r.q931.end(), sid.begin(), sid.end()), r.q931.end());
}

TEST_F(SigChannel, TpktHeadersAndLengthsThatAreRefused) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* log;
  };
  // A header must begin with 3, 0 and announce more than its own four octets; each row breaks one
  // of these.
  const std::vector<Case> cases = {
      {{4, 0, 0, 8, 1, 2, 3, 4}, "readTPKTPacket: bad TKPT header: byte[0] = 4"},
      {{3, 1, 0, 8, 1, 2, 3, 4}, "readTPKTPacket: bad TKPT header: byte[0] = 3"},
      {{3, 0, 0, 4}, "readTPKTPacket: bad TKPT header: length field = 4"},
  };
  for (const Case& c : cases) {
    merrow_test::ClearSyslogLines();
    ASSERT_EQ(send(pair_[1], c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
    TpktPacket packet{};
    // Called on the socket directly, without Open, so a refusal has no call or channel to act on.
    EXPECT_FALSE(H225Q931CallControl::readTPKTPacket(pair_[0], &packet));
    EXPECT_TRUE(Logged(std::string("H225Q931CallControl::") + c.log));
    uint8_t sink[16];
    // Takes away what the refused header left unread, so that the next case starts at a packet's
    // first octet. For the header without contents there is nothing, and MSG_DONTWAIT ends the
    // loop at once.
    while (recv(pair_[0], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  // Too long for the 1000-octet buffer: read and dropped, never written
  // past it; the next packet reads whole.
  std::vector<uint8_t> big = {3, 0, 0x05, 0xDC};
  // 0x05DC is 1500, header included, so the packet is complete and only too long. The short packet
  // is sent in the same write, directly behind it.
  big.resize(1500, 0xEE);
  const std::vector<uint8_t> next = {3, 0, 0, 7, 9, 8, 7};
  big.insert(big.end(), next.begin(), next.end());
  ASSERT_EQ(send(pair_[1], big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
  auto packet = std::make_unique<TpktPacket>();
  EXPECT_FALSE(H225Q931CallControl::readTPKTPacket(pair_[0], packet.get()));
  EXPECT_TRUE(Logged("H225Q931CallControl::readTPKTPacket: H.323callcontrol not enought room for "
                     "received packet"));
  // Succeeds only if the refused packet was consumed to its last octet; one octet more or less and
  // the header read here would not begin with 3, 0.
  ASSERT_TRUE(H225Q931CallControl::readTPKTPacket(pair_[0], packet.get()));
  // Length without the header: 7 - 4 = 3.
  EXPECT_EQ(packet->length, 3);
  EXPECT_EQ(packet->data[0], 9);
  // An outgoing message above 2044 octets is refused, nothing written.
  std::vector<uint8_t> huge(2045, 1);
  // One octet over the limit of 2044. The 0 returned says that nothing was sent, which the
  // non-blocking receive on the other end confirms.
  EXPECT_EQ(H225Q931CallControl::sendTPKTPacket(pair_[0], huge.data(), 2045), 0);
  uint8_t one;
  EXPECT_EQ(recv(pair_[1], &one, 1, MSG_DONTWAIT), -1);
}

TEST_F(SigChannel, ThreeDownlinkFramesReachTheQueueInOrder) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  // Different lengths and contents, so a swapped, merged or repeated frame shows in the
  // comparison.
  std::vector<std::vector<uint8_t>> frames = {{3, 0x10, 1}, {4, 0x20, 2, 3}, {5, 0x30, 4, 5, 6}};
  std::vector<EmNonStandardParameter> params(3);
  for (size_t i = 0; i < 3; ++i) {
    params[i].nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
    params[i].nonStandardIdentifier.u.object = *mHAL_ras_OidTableEntry(4);
    params[i].data.length = static_cast<uint32_t>(frames[i].size());
    // The parameters point into frames, so neither vector may be resized before ServerSends has
    // built the message.
    params[i].data.value = frames[i].data();
  }
  EmH323_UserInformation ui{};
  ui.h323_uu_pdu.h323_message_body.choice = Emempty_chosen;
  ui.h323_uu_pdu.nonStandardControl = {3, params.data()};
  ui.h323_uu_pdu.bit_mask = EmnonStandardControl_present;
  ServerSends(EM_Q931_INFORMATION, &ui);
  ASSERT_TRUE(H225Q931CallControl::onReceive(pair_[0]));
  const auto got = DvrxQueue();
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Queue messages have the full fixed size whatever the frame's length, so the comparison below
    // takes only as many octets from 24 on as the frame has.
    EXPECT_EQ(got[i].size(), static_cast<size_t>(eMSG_BufDVRX));
    EXPECT_EQ(got[i][0], mtDVRX);
    EXPECT_EQ(got[i][4], stFRAME);
    EXPECT_EQ(std::vector<uint8_t>(got[i].begin() + 24, got[i].begin() + 24 + static_cast<long>(frames[i].size())),
              frames[i]);
  }
}

// The server's log-in updates in INFORMATION: a new extension without a
// password stores an empty one and full service; forgetting them leaves
// the unnamed registration.
TEST_F(SigChannel, LoginUpdatesChangeTheExtensionAndPassword) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  // A password has to be there first; otherwise the length of 0 checked below would prove nothing
  // about the update.
  mHAL_cfg_setPassword("old");
  auto update = [&](auto fill) { SendLoginUpdate(fill); };
  update([](H225eLoginInfoUpdate_updateType& u) {
    u.choice = H225enewExtPwd_chosen;
    // Only the extension is filled in. The password is left out, and that is the case in which an
    // empty one must be stored.
    strcpy(u.u.newExtPwd.userExtension, "4712");
  });
  char extension[32];
  mHAL_cfg_getExtension(extension, sizeof extension);
  EXPECT_STREQ(extension, "4712");
  EXPECT_EQ(mHAL_cfg_getPasswordLength(), 0u);
  EXPECT_EQ(mHAL_ras_GetTerminalService(), 2);
  EXPECT_TRUE(Logged("H225Q931CallControl::processLoginInfoUpdate: Setting blank password"));
  // The count is taken just before the update, so the check below holds whatever number of such
  // registrations came earlier.
  const int unnamed = merrow_test::UnnamedRegis();
  update([](H225eLoginInfoUpdate_updateType& u) { u.choice = H225eforgetExtPwd_chosen; });
  mHAL_cfg_getExtension(extension, sizeof extension);
  EXPECT_STREQ(extension, "");
  EXPECT_EQ(mHAL_ras_GetTerminalService(), 1);
  EXPECT_EQ(merrow_test::UnnamedRegis(), unnamed + 1);
}

// The server's ping request runs on its own thread, so the channel goes on
// receiving: a second request while it runs is answered with the failure
// form at once, then the first one's figures follow.
TEST_F(SigChannel, PingRequestsAreAnsweredOnTheChannelOneAtATime) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  auto request = [&] {
    unsigned char* buffer = nullptr;
    int length = 0;
    NsdMessage m(&buffer, &length);
    m.choice = H225eremotePingRequest_chosen;
    auto& r = m.u.remotePingRequest;
    r.pingAddress.choice = H225eipAddress_chosen;
    // Loopback answers at once and needs no network; with a single ping the result has to be one
    // sent and one returned.
    r.pingAddress.u.ipAddress.ip = {4, {127, 0, 0, 1}};
    r.numberPingsToSend = 1;
    r.pingRate = 1;
    ASSERT_EQ(m.Encode(), 0);
    SendH225ext(buffer, length);
  };
  // The answer an INFORMATION carries, decoded.
  auto answer = [&](H225eRemotePingResponse* out) {
    // Read blocks until a message comes, so asking for the second answer also waits for the ping
    // thread to send it.
    Received& r = Read();
    ASSERT_EQ(r.q931[4], EM_Q931_INFORMATION);
    const auto& pdu = r.msg->h323UserInfoPtr->h323_uu_pdu;
    ASSERT_EQ(pdu.nonStandardControl.count, 1u);
    const EmNonStandardParameter& n = pdu.nonStandardControl.value[0];
    EXPECT_TRUE(mHAL_ras_OIDIsEqual(n.nonStandardIdentifier.u.object, *mHAL_ras_OidTableEntry(8)));
    H225eNonStandardDataMessage m{};
    // The arena ends with this lambda while the response is copied out by value. Only fields held
    // in the structure itself, such as the choice and the address octets, may be used afterwards.
    plat::asn1::Arena arena(1 << 14);
    size_t used = 0;
    ASSERT_EQ(plat::asn1::Decode(*h225ext.pdus[H225E_NonStandardDataMessage_PDU], n.data.value,
                                 n.data.length, &m, &arena, &used),
              0);
    ASSERT_EQ(m.choice, H225eremotePingResponse_chosen);
    *out = m.u.remotePingResponse;
  };
  request();
  // The second request tests something only while the first ping is still running, so this is
  // asserted before it is sent.
  ASSERT_EQ(mHAL_PingRunning(), 1);
  request();
  H225eRemotePingResponse first{}, second{};
  // The answer to the second request comes first: the refusal is written at once by the receiving
  // thread, the figures only when the ping is over.
  answer(&first);
  EXPECT_EQ(first.requestPingStatus.choice, H225epingReqFail_chosen);
  answer(&second);
  ASSERT_EQ(second.requestPingStatus.choice, H225epingReqResult_chosen);
  const H225ePingReqResult& res = second.requestPingStatus.u.pingReqResult;
  EXPECT_EQ(res.ipAddress.ip.value[0], 127);
  EXPECT_EQ(res.ipAddress.ip.value[3], 1);
  EXPECT_EQ(res.numberPingsSent, 1);
  EXPECT_EQ(res.numberPingsReturned, 1);
  EXPECT_EQ(res.avgRoundTripTime, 1);
  // Waits up to 2000 x 5 ms = 10 s for the thread to end, so that it is not still running when
  // TearDown takes the channel apart.
  for (int i = 0; i < 2000 && mHAL_PingRunning() != 0; ++i) usleep(5000);
  EXPECT_EQ(mHAL_PingRunning(), 0);
}

// Keep-alive values as the kernel holds them on a live TCP socket.
TEST_F(SigChannel, KeepAliveOptionsOnTheLiveSocket) {
  // A real TCP connection is needed because the fixture's socket pair is AF_UNIX and has no TCP
  // options to read back.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7f000003);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  // The bind asked for port 0, so the kernel chose one; it must be read back before the connect
  // below can use it.
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // Completes without an accept, since the listener's backlog takes the connection.
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The socket under test replaces the pair's end in the global the channel works on. TearDown
  // then closes it through that global, so the test closes only the listener.
  close(g_ras_term_info.sigSocket);
  g_ras_term_info.sigSocket = s;
  auto get = [&](int level, int option) {
    // If getsockopt fails, -1 is returned, which matches none of the expected values.
    int v = -1;
    socklen_t n = sizeof v;
    getsockopt(s, level, option, &v, &n);
    return v;
  };
  struct Case {
    bool server;
    tcpKeepAliveParameters p;
    int keepalive, idle, intvl, cnt;
  };
  // The first number given sets the idle time and the last the interval, both doubled: 45 and 15
  // become 90 and 30. The middle one is the probe count, where 0 becomes 1. The row without server
  // parameters expects the defaults 60, 20 and 5.
  const std::vector<Case> cases = {
      {false, {}, 1, 60, 20, 5},
      {true, {true, 30, 0, 10}, 1, 60, 20, 1},
      {true, {true, 45, 3, 15}, 1, 90, 30, 3},
  };
  for (const Case& c : cases) {
    if (c.server) {
      H225Q931CallControl::applyTcpKeepaliveSettings(c.p);
    } else {
      H225Q931CallControl::applyDefaultTcpKeepaliveSettings();
    }
    EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), c.keepalive);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), c.idle);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), c.intvl);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), c.cnt);
    // The module's own variable must follow the kernel's value, not only the socket option.
    EXPECT_EQ(tcp_keepidle, c.idle);
  }
  // Switching off clears SO_KEEPALIVE and resets the idle and count variables, while the interval
  // is the same 30 as in the last row.
  H225Q931CallControl::applyTcpKeepaliveSettings({false, 0, 0, 0});
  EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 0);
  EXPECT_EQ(tcp_keepidle, -2);
  EXPECT_EQ(tcp_keepcnt, 0);
  EXPECT_EQ(tcp_keepintvl, 30);
  close(listener);
}

TEST_F(SigChannel, ClosesAreClassifiedByTheFailingCallsError) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  // The server resets: the receive fails with ECONNRESET.
  merrow_test::ClearSyslogLines();
  // The error is passed in as a failed receive would report it; the socket itself was not reset.
  H225Q931CallControl::closeSignalingChannel(ECONNRESET);
  EXPECT_EQ(H225Q931CallControl::state(), U0_NULL);
  EXPECT_EQ(H225Q931CallControl::channel(), nullptr);
  // A second close changes nothing.
  H225Q931CallControl::closeSignalingChannel(0);
  // The second close finds no channel and only logs, so callers may close without asking first.
  EXPECT_TRUE(Logged("H225Q931CallControl::closeSignalingChannel: Signalling channel already closed"));
  // No channel: an INFORMATION is refused, nothing written.
  shortPacket p{};
  p.length = 3;
  // With the channel gone the result is 5, against the 0 of a message that was sent.
  EXPECT_EQ(H225Q931CallControl::sendInfoMsg(p, true), 5);
  EXPECT_EQ(H225Q931CallControl::sendReleaseComplete(), 0);
}

// A RELEASE COMPLETE while off hook closes the channel once the user hangs
// up; an mtSHUTDOWN posted meanwhile ends the wait too.
TEST_F(SigChannel, ReleaseWaitsForTheHangUpOrTheShutdown) {
  PwdSymEncSession session(CString("secret"));
  uint32_t protocol[6] = {0, 0, 8, 2250, 0, 2};
  EmH323_UserInformation ui{};
  auto& b = ui.h323_uu_pdu.h323_message_body;
  b.choice = EmreleaseComplete_chosen;
  b.u.releaseComplete.protocolIdentifier = {6, protocol};
  // Both rounds send the same ui and run the same wait; they differ only in what ends it.
  for (bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shutdown" : "hang-up");
    Open(&session);
    Read();
    Connect();
    merrow_test::SetOffHook(1);
    // Sent before the receiver thread starts, so the message is waiting when onReceive runs.
    ServerSends(EM_Q931_RELEASE_COMPLETE, &ui);
    // Polling goes by the virtual clock from here on, so the waits take no real time and the test
    // decides when each one ends.
    Clock::SetVirtual(true);
    std::atomic<bool> done{false};
    // onReceive does not return while the phone is off hook, so it needs a thread of its own. done
    // is atomic because the test's thread polls it.
    std::thread receiver([&] {
      H225Q931CallControl::onReceive(pair_[0]);
      done = true;
    });
    // The receiver polls the hook on the board clock: while off hook it
    // stays, however far the clock goes.
    for (int i = 0; i < 8; ++i) {
      while (Clock::Waiters() == 0 && !done) std::this_thread::yield();
      // Advancing only once the receiver is waiting makes sure that each step ends a real wait.
      // Eight steps of 250 ms are 2 s of off-hook time.
      Clock::Advance(250 * kMillis);
    }
    EXPECT_FALSE(done.load());
    EXPECT_EQ(H225Q931CallControl::state(), U10_ACTIVE);
    if (shutdown) {
      // The hook stays off in this round, so only the posted message can end the wait.
      mMSG_MsgHdr hdr;
      mMSG_LoadMsgHdr(&hdr, mtSHUTDOWN, 0, 0, 0);
      ASSERT_GT(mMSG_SendToHCM(&hdr, sizeof hdr), 0);
    } else {
      merrow_test::SetOffHook(0);
    }
    while (!done) {
      // The receiver sees the change at its next poll, so the clock must go on moving until it is
      // done.
      if (Clock::Waiters() > 0) Clock::Advance(250 * kMillis);
      std::this_thread::yield();
    }
    // Joined before the clock is made real again and before the state is read, so nothing is still
    // waiting on virtual time or changing the channel.
    receiver.join();
    Clock::SetVirtual(false);
    EXPECT_EQ(H225Q931CallControl::state(), U0_NULL);
    // The shutdown round leaves the phone off hook, the shutdown mark set and its message in the
    // HCM queue. All three are global and would reach into the next round or test.
    merrow_test::SetOffHook(0);
    mMSG_ClearShutdownPosted();
    uint8_t drain[eMSG_BufHCM];
    while (mMSG_QueRecvNoWait(eMSG_QueHCM, drain, sizeof drain) > 0) {
    }
    // The close took the transport: a new connection for the next round.
    NewTransport();
  }
}

// The answer: one table of reverse channels and what the handset makes of
// each.
TEST_F(SigChannel, FastStartAnswerTable) {
  // Only the H.245 side gets the session: processFastStartOLC is called directly, so no channel is
  // opened and no message read.
  TestEkeSession session({1, 2, 3, 4});
  H245CallControl::setCryptoSession(&session);
  struct Case {
    const char* name;
    int dataType;  // 0 null, 1 audio, 2 AES
    uint16_t codec;
    uint16_t value;
    int keyLength;
    int result;
    int codecIndex;
  };
  // Key lengths 7 and 17 lie just outside the accepted 8 to 16. With mu-law, 20 gives table entry
  // 1 and 30 gives entry 0, while 25 matches no entry. A codecIndex of -1 marks rows where no
  // index is looked at.
  const std::vector<Case> cases = {
      {"null data stops the codec", 0, 0, 0, 0, H245CallControl::kAudioOff, -1},
      {"mu-law 20 matches entry 1", 1, EmAudioCapability_g711Ulaw64k_chosen, 20, 0, 0, 1},
      {"mu-law 25 matches nothing", 1, EmAudioCapability_g711Ulaw64k_chosen, 25, 0, H245CallControl::kNoCodec, -1},
      {"key of 7 octets", 2, EmAudioCapability_g711Ulaw64k_chosen, 30, 7, H245CallControl::kError, -1},
      {"key of 8 octets", 2, EmAudioCapability_g711Ulaw64k_chosen, 30, 8, 0, 0},
      {"key of 16 octets", 2, EmAudioCapability_g711Ulaw64k_chosen, 30, 16, 0, 0},
      {"key of 17 octets", 2, EmAudioCapability_g711Ulaw64k_chosen, 30, 17, H245CallControl::kError, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the queue so that the counts below belong to this row alone.
    AudioQueue();
    EmOpenLogicalChannel olc{};
    olc.bit_mask = EmOpenLogicalChannel_reverseLogicalChannelParameters_present;
    auto& rev = olc.reverseLogicalChannelParameters;
    EmAudioCapability cap{};
    cap.choice = c.codec;
    cap.u.g711Ulaw64k = c.value;
    EmMediaEncryptionAlgorithm alg{};
    // The fifth arc comes from the configuration, so the identifier follows the configured vendor;
    // the closing 5, 1 names AES as in the offer.
    uint32_t aesArcs[8] = {2, 16, 840, 1, mHAL_cfg_getVendorArcB(), 1, 5, 1};
    alg.choice = Emalgorithm_chosen;
    alg.u.algorithm = {8, aesArcs};
    if (c.dataType == 0) {
      rev.dataType.choice = EmnullData_chosen;
    } else if (c.dataType == 1) {
      rev.dataType.choice = EmDataType_audioData_chosen;
      rev.dataType.u.audioData = cap;
    } else {
      rev.dataType.choice = Emh235Media_chosen;
      auto& m = rev.dataType.u.h235Media;
      m.encryptionAuthenticationAndIntegrity.bit_mask = EmencryptionCapability_present;
      m.encryptionAuthenticationAndIntegrity.encryptionCapability = {1, &alg};
      m.mediaType.choice = EmmediaType_audioData_chosen;
      m.mediaType.u.audioData = cap;
    }
    rev.bit_mask |= EmreverseLogicalChannelParameters_multiplexParameters_present;
    rev.multiplexParameters.choice =
        EmOpenLogicalChannel_reverseLogicalChannelParameters_multiplexParameters_h2250LogicalChannelParameters_chosen;
    auto& h = rev.multiplexParameters.u.h2250LogicalChannelParameters;
    h.bit_mask = EmH2250LogicalChannelParameters_mediaChannel_present |
                 EmH2250LogicalChannelParameters_mediaControlChannel_present;
    h.mediaChannel.choice = EmunicastAddress_chosen;
    h.mediaChannel.u.unicastAddress.choice = EmUnicastAddress_iPAddress_chosen;
    h.mediaChannel.u.unicastAddress.u.iPAddress.network = {4, {127, 0, 0, 9}};
    h.mediaChannel.u.unicastAddress.u.iPAddress.tsapIdentifier = 5004;
    h.mediaControlChannel = h.mediaChannel;
    h.mediaControlChannel.u.unicastAddress.u.iPAddress.network = {4, {127, 0, 0, 3}};
    h.mediaControlChannel.u.unicastAddress.u.iPAddress.tsapIdentifier = 5005;
    // The key, as the server sends it: secureSharedSecret, AES-CTR under
    // the signalling session.
    std::vector<uint8_t> keyPlain(static_cast<size_t>(c.keyLength));
    for (size_t i = 0; i < keyPlain.size(); ++i) keyPlain[i] = static_cast<uint8_t>(0x40 + i);
    std::vector<uint8_t> keyCipher(keyPlain.size()), iv(12);
    // Declared outside the block below because the channel only points at these octets, and they
    // must last until processFastStartOLC has run.
    std::vector<uint8_t> h235Key;
    if (c.dataType == 2) {
      for (size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<uint8_t>(0xA0 + i);
      // The media key's counter block is laid out like that of a signalling frame but begins with
      // 0x5C 0x5C instead of 0x36 0x36, so the two uses do not share a key stream.
      uint8_t block[16] = {0x5C, 0x5C};
      memcpy(block + 2, iv.data(), 12);
      int outLength = 0;
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kEncKey, block);
      EVP_EncryptUpdate(ctx, keyCipher.data(), &outLength, keyPlain.data(),
                        static_cast<int>(keyPlain.size()));
      EVP_CIPHER_CTX_free(ctx);
      EmH235Key key{};
      key.choice = EmsecureSharedSecret_chosen;
      key.u.secureSharedSecret.algorithmOID = *mHAL_ras_OidTableEntry(3);
      key.u.secureSharedSecret.paramS.bit_mask = EmParams_iv_present;
      key.u.secureSharedSecret.paramS.iv = {12, iv.data()};
      key.u.secureSharedSecret.encryptedSessionKey = {static_cast<uint32_t>(keyCipher.size()), keyCipher.data()};
      key.u.secureSharedSecret.bit_mask = EmV3KeySyncMaterial_algorithmOID_present | EmencryptedSessionKey_present;
      Asn1World world{};
      ASSERT_EQ(ossinit(&world, &em_h225), 0);
      Asn1Buffer out{};
      ASSERT_EQ(ossEncode(&world, EM_H235Key_PDU, &key, &out), 0);
      // Copied before the encoder's buffer is given back on the next line.
      h235Key.assign(out.value, out.value + out.length);
      ossFreeBuf(&world, out.value);
      ossterm(&world);
      olc.bit_mask |= EmOpenLogicalChannel_encryptionSync_present;
      // Comes back as the RTP payload type in the decryption parameters, where 96 is expected.
      olc.encryptionSync.synchFlag = 96;
      olc.encryptionSync.h235Key = {static_cast<uint32_t>(h235Key.size()), h235Key.data()};
    }
    EXPECT_EQ(H245CallControl::processFastStartOLC(olc), c.result);
    const auto audio = AudioQueue();
    if (c.result == H245CallControl::kAudioOff) {
      // Null data posts a single message, the codec switched off, with no codec or address before
      // it.
      ASSERT_EQ(audio.size(), 1u);
      EXPECT_EQ(audio[0][4], stCODECEN);
      EXPECT_EQ(audio[0][24], 0);
    } else if (c.result == 0) {
      // The order matters: codec, destination and decryption are set first, and the codec is
      // switched on last, when it has all it needs.
      ASSERT_EQ(audio.size(), 4u);
      EXPECT_EQ(audio[0][4], stRXCODEC);
      int32_t index;
      // Copied instead of cast, since octet 24 of a byte buffer need not be aligned for an
      // integer.
      memcpy(&index, audio[0].data() + 24, 4);
      EXPECT_EQ(index, c.codecIndex);
      EXPECT_EQ(audio[1][4], stRTPDEST);
      EXPECT_STREQ(reinterpret_cast<const char*>(audio[1].data() + 24), "127.0.0.3");
      uint32_t port;
      // The address text has 16 octets from 24 on, so the port starts at 24 + 16 = 40.
      memcpy(&port, audio[1].data() + 40, 4);
      EXPECT_EQ(port, 5004u);
      EXPECT_EQ(audio[2][4], stMEDIADECRYPT);
      MediaEncryptParams params;
      memcpy(&params, audio[2].data() + 24, sizeof params);
      // A plain channel still posts its decryption message, with algorithm 0, so the audio task is
      // told in either case.
      EXPECT_EQ(params.algorithm, c.dataType == 2 ? 2 : 0);
      if (c.dataType == 2) {
        EXPECT_EQ(params.payloadType, 96);
        ASSERT_EQ(params.keyLength, static_cast<uint32_t>(c.keyLength));
        // The key in the message is the plain one, which shows that it was decrypted with the
        // session's key and the vector sent along.
        EXPECT_EQ(std::vector<uint8_t>(params.key, params.key + c.keyLength), keyPlain);
      }
      EXPECT_EQ(audio[3][4], stCODECEN);
      EXPECT_EQ(audio[3][24], 1);
    } else {
      // A refused channel posts nothing at all, so the audio task is not left with half of a
      // set-up.
      EXPECT_TRUE(audio.empty());
    }
  }
}

}  // namespace

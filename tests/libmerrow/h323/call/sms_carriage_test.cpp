// Short messages on the call-signalling channel: the SMS supervisor's
// requests leave as one INFORMATION each under the short-message
// identifier (plain, or AES-CTR under the key exchange, checked with
// OpenSSL; every message dissected by tshark at the end), the server's
// answers and deliveries reach the router's queue in its block sizes, and
// a channel that is down answers a transmit request with a failure.
#include "tests/libmerrow/h323/call/sig_channel_fixture.h"

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"

namespace {

using namespace sig_test;

// A kernel message as SIPRX forwards it: host-order header, parameters.
std::vector<uint8_t> Kernel(uint16_t id, const std::vector<uint8_t>& params) {
  // The eight-octet header is four 16-bit words: total length, PID_SPM, PID_SIPRX and the message
  // id. The length counts the header too, so the 24 octets of kTransmitParams give 32.
  std::vector<uint8_t> m(8 + params.size());
  const uint16_t h[4] = {static_cast<uint16_t>(m.size()), PID_SPM, PID_SIPRX, id};
  memcpy(m.data(), h, sizeof h);
  std::copy(params.begin(), params.end(), m.begin() + 8);
  return m;
}

// A TRANSMIT_REQ: bearer 0, then {n, service centre, SUBMIT}.
const std::vector<uint8_t> kTransmitParams = {0x00, 0x14, 0x07, 0x91, 0x44, 0x77, 0x58, 0x10, 0x06,
                                              0x50, 0x01, 0x00, 0x04, 0x81, 0x21, 0x43, 0x00,
                                              0x00, 0x05, 0xC8, 0x32, 0x9B, 0xFD, 0x06};

// Drains the queue, so a later call sees just what arrived in between. The loop ends on a result
// of zero or less.
std::vector<std::vector<uint8_t>> RouterQueue() {
  std::vector<std::vector<uint8_t>> out;
  uint8_t buf[eMSG_BufRTK];
  int n;
  while ((n = mMSG_QueRecvNoWait(eMSG_QueRTK, buf, sizeof buf)) > 0) out.emplace_back(buf, buf + n);
  return out;
}

std::vector<uint8_t> Ctr(const uint8_t counter[2], const uint8_t* iv, const std::vector<uint8_t>& in) {
  // The initial counter block is the two-octet prefix, the twelve-octet vector and two zero octets
  // left by the initialiser, where the block count starts. Counter mode XORs a key stream, so this
  // one function both encrypts and decrypts.
  uint8_t block[16] = {counter[0], counter[1]};
  memcpy(block + 2, iv, 12);
  std::vector<uint8_t> out(in.size());
  int outLength = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kEncKey, block);
  EVP_EncryptUpdate(ctx, out.data(), &outLength, in.data(), static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

class SmsCarriage : public SigChannel {
 protected:
  // The one non-standard parameter of the INFORMATION the handset sent.
  std::vector<uint8_t> SentElement() {
    // In Q.931 the second octet gives the length of the call reference and the message type
    // follows it: with a length of 2 the type is at index 4.
    Received& r = Read();
    EXPECT_EQ(r.q931[2 + r.q931[1]], EM_Q931_INFORMATION);
    const auto& pdu = r.msg->h323UserInfoPtr->h323_uu_pdu;
    EXPECT_EQ(pdu.h323_message_body.choice, Emempty_chosen);
    EXPECT_EQ(pdu.nonStandardControl.count, 1u);
    // An EXPECT does not stop the function, so this return keeps value[0] from being read when the
    // array may be empty.
    if (pdu.nonStandardControl.count != 1) return {};
    const EmNonStandardParameter& p = pdu.nonStandardControl.value[0];
    EXPECT_TRUE(mHAL_ras_OIDIsEqual(p.nonStandardIdentifier.u.object, *mHAL_ras_SmsOid()));
    // The short-message identifier must differ from every entry of the general table, or the two
    // kinds of parameter could not be told apart by identifier.
    for (unsigned long i = 0; i < kHalOidTableSize; ++i)
      EXPECT_FALSE(mHAL_ras_OIDIsEqual(p.nonStandardIdentifier.u.object, *mHAL_ras_OidTableEntry(i)));
    return std::vector<uint8_t>(p.data.value, p.data.value + p.data.length);
  }

  // The server's INFORMATION with these elements under the short-message
  // identifier, received.
  void ServerSendsSms(std::vector<std::vector<uint8_t>> elements) {
    std::vector<EmNonStandardParameter> params(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      params[i].nonStandardIdentifier.choice = EmNonStandardIdentifier_object_chosen;
      params[i].nonStandardIdentifier.u.object = *mHAL_ras_SmsOid();
      // The parameter points into elements rather than copying it. The by-value argument keeps
      // those octets alive until the function returns.
      params[i].data = {static_cast<uint32_t>(elements[i].size()), elements[i].data()};
    }
    EmH323_UserInformation ui{};
    ui.h323_uu_pdu.h323_message_body.choice = Emempty_chosen;
    ui.h323_uu_pdu.nonStandardControl = {static_cast<uint32_t>(params.size()), params.data()};
    // The control array is optional in the PDU, so its presence bit has to be set besides the
    // value.
    ui.h323_uu_pdu.bit_mask = EmnonStandardControl_present;
    ServerSends(EM_Q931_INFORMATION, &ui);
    ASSERT_TRUE(H225Q931CallControl::onReceive(pair_[0]));
  }
};

TEST_F(SmsCarriage, RequestsLeaveAsOneInformationUnderBothProfiles) {
  const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> requests = {
      {CAPI_SMS_TRANSMIT_REQ, kTransmitParams},
      {CAPI_SMS_RECEIVE_RSP, {0x00, 0x00, 0x02, 0x00, 0x00}},
      {CAPI_SMS_MEMORY_AVAIL_REQ, {0x00}},
  };
  // The expected clear element: the id high octet first, then the parameters, without the kernel
  // header. A transmit request thus starts A8 00, followed by its bearer 00.
  auto plain = [](uint16_t id, const std::vector<uint8_t>& params) {
    std::vector<uint8_t> v = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
    v.insert(v.end(), params.begin(), params.end());
    return v;
  };
  {
    PwdSymEncSession session(CString("secret"));
    Open(&session);
    // Takes what the handset sent on opening, so that SentElement later reads the INFORMATION and
    // not this message.
    Read();
    Connect();
    for (const auto& [id, params] : requests) {
      const auto m = Kernel(id, params);
      ASSERT_EQ(H225Q931CallControl::sendSms(m.data(), static_cast<int>(m.size())), 0);
      EXPECT_EQ(SentElement(), plain(id, params));
    }
    // tshark's H.225.0 dissector names the identifier and shows the data.
    tshark_expect_ = {"2.16.840.1.2.4.11.1", "a80000140791447758100650"};
    // The channel was opened with the address of a session local to this block, so it is closed
    // before that session is destroyed.
    H225Q931CallControl::closeSignalingChannel(0);
  }
  NewTransport();
  TestEkeSession session({0xA1, 0xB2, 0xC3, 0xD4});
  Open(&session);
  Read();
  Connect();
  std::vector<std::vector<uint8_t>> vectors;
  for (const auto& [id, params] : requests) {
    const auto m = Kernel(id, params);
    ASSERT_EQ(H225Q931CallControl::sendSms(m.data(), static_cast<int>(m.size())), 0);
    const auto e = SentElement();
    // Twelve octets of vector, two of id, then the parameters: 12 + 2 + 24 = 38 for the transmit
    // request. It is an ASSERT because the iterator ranges below rely on the size.
    ASSERT_EQ(e.size(), 12 + 2 + params.size());
    // The handset's direction has its own counter prefix, different from the server's 5C 5C below,
    // so the two directions do not share a key stream under the one key.
    const uint8_t handset[2] = {0x36, 0x36};
    EXPECT_EQ(Ctr(handset, e.data(), std::vector<uint8_t>(e.begin() + 12, e.end())), plain(id, params));
    vectors.emplace_back(e.begin(), e.begin() + 12);
  }
  // A repeated vector under the same key would repeat the key stream, so successive messages need
  // fresh ones.
  EXPECT_NE(vectors[0], vectors[1]);
  EXPECT_EQ(RouterQueue().size(), 0u);
}

TEST_F(SmsCarriage, ServerElementsReachTheRouterQueueInItsBlockSizes) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  // Id A80B, bearer 0, then n = 0x0A and ten octets. Without the id, twelve octets go on to the
  // router.
  std::vector<uint8_t> deliver = {0xA8, 0x0B, 0x00, 0x0A, 0x00, 0x04, 0x0B, 0x81, 0x21, 0x43,
                                  0x65, 0x87, 0x09, 0xF1};
  ServerSendsSms({{0xA8, 0x01, 0x2A, 0x00, 0x00}, deliver, {0xA8, 0x11}});
  const auto got = RouterQueue();
  ASSERT_EQ(got.size(), 3u);
  // The sizes include the header and depend on the id, not on the element: the five-octet
  // confirmation still fills a block of 516.
  const std::vector<std::pair<uint16_t, size_t>> expected = {
      {CAPI_SMS_TRANSMIT_CNF, 516}, {CAPI_SMS_RECEIVE_IND, 512}, {CAPI_SMS_MEMORY_AVAIL_CNF, 12}};
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), expected[i].second);
    uint16_t h[4];
    memcpy(h, got[i].data(), sizeof h);
    EXPECT_EQ(h[0], expected[i].second);
    EXPECT_EQ(h[2], PID_SPM);
    EXPECT_EQ(h[3], expected[i].first);
  }
  EXPECT_EQ(got[0][8], 0x2A);
  EXPECT_EQ(got[0][9], 0);
  EXPECT_EQ(std::vector<uint8_t>(got[1].begin() + 8, got[1].begin() + 8 + 12),
            std::vector<uint8_t>(deliver.begin() + 2, deliver.end()));
  // The twelve octets end at offset 20; the other 492 of the block must be zero, not left-over
  // data.
  EXPECT_TRUE(std::all_of(got[1].begin() + 20, got[1].end(), [](uint8_t b) { return b == 0; }));
}

// Elements SPM could not read are dropped; the parameters after them are
// still taken.
TEST_F(SmsCarriage, ElementsThatDoNotFitAreDropped) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  std::vector<uint8_t> runsPast = {0xA8, 0x0B, 0x00, 0x09, 0x01, 0x02};  // length 9, 2 octets
  // 509 parameter octets and the 8 of the header make 517, one more than the confirmation's block
  // of 516.
  std::vector<uint8_t> longCnf(2 + 509, 0);
  longCnf[0] = 0xA8;
  longCnf[1] = 0x01;
  // In order: half an id, a confirmation cut short, a length past the end, a request's id coming
  // from the server, and one octet too many. The last element is good and must still arrive.
  ServerSendsSms({{0xA8}, {0xA8, 0x01, 0x00}, runsPast, {0xA8, 0x00, 0x00}, longCnf, {0xA8, 0x11}});
  const auto got = RouterQueue();
  ASSERT_EQ(got.size(), 1u);
  uint16_t op;
  memcpy(&op, got[0].data() + 6, 2);
  EXPECT_EQ(op, CAPI_SMS_MEMORY_AVAIL_CNF);
}

TEST_F(SmsCarriage, EncryptedDeliveryIsDecryptedUnderTheSession) {
  TestEkeSession session({0x01, 0x02, 0x03, 0x04});
  Open(&session);
  Read();
  Connect();
  const std::vector<uint8_t> plain = {0xA8, 0x0B, 0x00, 0x03, 0x00, 0x04, 0x00};
  const uint8_t iv[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  const uint8_t server[2] = {0x5C, 0x5C};
  std::vector<uint8_t> e(iv, iv + 12);
  const auto c = Ctr(server, iv, plain);
  e.insert(e.end(), c.begin(), c.end());
  // The second element is shorter than the twelve-octet vector, so it yields no message. In the
  // first the id is encrypted too, so it can be recognised only after decryption.
  ServerSendsSms({e, {1, 2, 3}});
  const auto got = RouterQueue();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 512u);
  EXPECT_EQ(std::vector<uint8_t>(got[0].begin() + 8, got[0].begin() + 13),
            std::vector<uint8_t>(plain.begin() + 2, plain.end()));
}

TEST_F(SmsCarriage, AChannelDownFailsTheTransmitRequest) {
  const auto transmit = Kernel(CAPI_SMS_TRANSMIT_REQ, kTransmitParams);
  // No channel has been opened here. The transmit request is refused and also answered locally
  // with a confirmation, while the response below is just refused, hence one queued message.
  EXPECT_EQ(H225Q931CallControl::sendSms(transmit.data(), static_cast<int>(transmit.size())),
            H225Q931CallControl::kRefused);
  const auto rsp = Kernel(CAPI_SMS_RECEIVE_RSP, {0, 0, 2, 0, 0});
  EXPECT_EQ(H225Q931CallControl::sendSms(rsp.data(), static_cast<int>(rsp.size())), H225Q931CallControl::kRefused);
  const auto got = RouterQueue();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 516u);
  uint16_t op;
  memcpy(&op, got[0].data() + 6, 2);
  EXPECT_EQ(op, CAPI_SMS_TRANSMIT_CNF);
  // Offset 9 is the octet that is zero in the server's good confirmation above.
  EXPECT_NE(got[0][9], 0) << "the error class";
  EXPECT_NE(got[0][10], 0) << "the cause";
}

TEST_F(SmsCarriage, RequestsThatAreNotOursAreRefused) {
  PwdSymEncSession session(CString("secret"));
  Open(&session);
  Read();
  Connect();
  // The channel is up, so the refusals here come from the message itself. This id is one that
  // travels towards the handset.
  auto other = Kernel(CAPI_SMS_TRANSMIT_CNF, {0, 0, 0});
  EXPECT_EQ(H225Q931CallControl::sendSms(other.data(), static_cast<int>(other.size())), H225Q931CallControl::kRefused);
  auto longer = Kernel(CAPI_SMS_TRANSMIT_REQ, kTransmitParams);
  // The header says 32 octets but 31 are passed; the two must agree. The next call passes 7, less
  // than a header.
  EXPECT_EQ(H225Q931CallControl::sendSms(longer.data(), static_cast<int>(longer.size()) - 1),
            H225Q931CallControl::kRefused);
  EXPECT_EQ(H225Q931CallControl::sendSms(longer.data(), 7), H225Q931CallControl::kRefused);
  std::vector<uint8_t> huge = Kernel(CAPI_SMS_TRANSMIT_REQ, std::vector<uint8_t>(H225Q931CallControl::kSmsParamsMax + 1));
  EXPECT_EQ(H225Q931CallControl::sendSms(huge.data(), static_cast<int>(huge.size())), H225Q931CallControl::kRefused);
  uint8_t b;
  // The non-blocking read gives -1 when nothing is waiting; a closed channel would give 0 and fail
  // the check.
  EXPECT_LT(recv(pair_[1], &b, 1, MSG_DONTWAIT), 0) << "nothing was sent";
  // Unlike on a channel that is down, a malformed transmit request gets no failure confirmation.
  EXPECT_EQ(RouterQueue().size(), 0u);
}

}  // namespace

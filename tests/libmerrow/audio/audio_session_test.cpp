// The audio manager and its media sessions on loopback against a socket
// peer: the manager's checks as one table, the payload type and cipher of
// sent packets (AES-128 counter mode checked against RFC 3711's key
// derivation and OpenSSL's AES-CTR), received packets that are dropped and
// counted, the sequence counters, the packet slot while the sender has it,
// and a cipher that refuses its key failing the start.
#include "libmerrow/audio/audio_manager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/audio/audio_formats.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/error.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/security/media_ciphers.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Each test starts without a manager, creates one with IPTkvdInit, and opens sessions through the
// StartAudioTransfer interface or on the manager itself. To test sending, packets enter through
// the endpoint's callback, wait in slots for the sender thread and arrive at a UdpPeer, where
// header and payload are compared with the input or with AesCtrReference. To test receiving, the
// peer sends to the session's local port and the session's counters are read. The manager, the
// slots, the configuration and the log are shared by the process, so order within a test matters.
constexpr const char* kOwn = "127.0.0.2";
constexpr const char* kPeer = "127.0.0.3";
constexpr int kUlaw20 = 1002;  // G.711 µ-law, 2 frames

// Stands for the far end, on a loopback address of its own, so that its port can't collide with
// one the session binds on kOwn.
class UdpPeer {
 public:
  UdpPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, kPeer, &a.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The bind asked for port 0, which lets the kernel choose; the chosen number is read back
    // here.
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpPeer() { close(fd_); }
  int port() const { return port_; }
  std::vector<uint8_t> Receive() {
    pollfd p{fd_, POLLIN, 0};
    // Waits five seconds at most. A timeout gives an empty vector, so the caller's size check
    // fails instead of the test hanging.
    if (poll(&p, 1, 5000) != 1) return {};
    std::vector<uint8_t> b(2048);
    const ssize_t n = recv(fd_, b.data(), b.size(), 0);
    // A failed recv returns -1 and also ends up as an empty vector.
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }
  void SendTo(int port, const std::vector<uint8_t>& packet) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, kOwn, &a.sin_addr);
    sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Writes a 12-byte header and a patterned payload. A caller can pass a first byte that announces
// CSRCs or an extension without adding them, which makes a packet that claims more than it holds.
std::vector<uint8_t> RtpPacket(uint8_t byte1, uint16_t seq, uint32_t ts, uint32_t ssrc, size_t payload,
                               uint8_t first = 0x80) {
  std::vector<uint8_t> p(12 + payload);
  p[0] = first;
  p[1] = byte1;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  for (int i = 0; i < 4; ++i) {
    // Network order: i = 0 takes the top byte with a shift of 24, i = 3 the lowest with 0.
    p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  // The step of 3 shares no factor with 256, so up to 256 payload bytes are distinct and a shifted
  // or swapped payload doesn't compare equal.
  for (size_t i = 0; i < payload; ++i) p[12 + i] = static_cast<uint8_t>(i * 3 + 1);
  return p;
}

// The endpoint's packet, as its callback hands it over.
void FromEndpoint(std::vector<uint8_t> packet) {
  // The header carries the address of the bytes, not the bytes. They belong to the parameter and
  // live until this function returns.
  kvd::KVD_PKT_HDR hdr{kvd::kPktKindRtp, 0, reinterpret_cast<uintptr_t>(packet.data())};
  ingressPktCb(mDAL_VoiceStream(), &hdr, static_cast<int>(packet.size()));
}

// RFC 3711 with a zero master salt and no key derivation rate: session key
// and salt are AES(master, label at byte 7); the packet's IV is
// salt(112 bits) << 16 ^ SSRC << 64 ^ index << 16.
std::vector<uint8_t> AesCtrReference(const uint8_t key[16], uint32_t ssrc, uint64_t index,
                                     const std::vector<uint8_t>& plain) {
  // Encrypts a single block under the master key; the block is zero except for the label.
  auto ecb = [&](uint8_t label, uint8_t out[16]) {
    uint8_t x[16] = {};
    x[7] = label;
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(c, 0);
    EVP_EncryptUpdate(c, out, &n, x, 16);
    EVP_CIPHER_CTX_free(c);
  };
  uint8_t ke[16], ks[16];
  // Label 0 yields the session's cipher key and label 2 its salt; RFC 3711 gives label 1 to
  // authentication, which this reference leaves out.
  ecb(0, ke);
  ecb(2, ks);
  uint8_t iv[16] = {};
  // Only 14 bytes of the salt are used. The last two of the IV stay zero, as the block counter
  // that counter mode raises for each 16 bytes.
  memcpy(iv, ks, 14);
  for (int i = 0; i < 4; ++i) iv[4 + i] ^= static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  // The 48-bit index fills bytes 8 to 13 with the high byte first: index 7 changes byte 13 alone.
  for (int i = 0; i < 6; ++i) iv[8 + i] ^= static_cast<uint8_t>(index >> (40 - 8 * i));
  std::vector<uint8_t> out(plain.size());
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(c, EVP_aes_128_ctr(), nullptr, ke, iv);
  // Counter mode needs no padding, so the output is as long as the payload.
  EVP_EncryptUpdate(c, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_free(c);
  return out;
}

class AudioSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    merrow_test::ResetH323Items();
    // The address item is set before mHAL_Init so that the configuration takes it over.
    merrow_test::SetH323Value(4, inet_addr(kOwn));
    ASSERT_EQ(mHAL_Init(), 0);
    // Removes a manager left by an earlier test. A test that needs one calls IPTkvdInit itself.
    CAudioManager::DestroyMgrInstance();
    mDAL_SetVoiceActive(true);
    merrow_test::ClearSyslogLines();
  }
  void TearDown() override {
    mDAL_SetVoiceActive(false);
    CAudioManager::DestroyMgrInstance();
    merrow_test::ResetH323Items();
    mHAL_Init();
  }
  static sAPIaudioparams Params(int format = kUlaw20) {
    sAPIaudioparams p{};
    p.Format = format;
    p.JitterBuffer = 2;
    p.Protocol = kProtocolRtp;
    return p;
  }
  // Fills 16 key bytes, 0xA0 to 0xAF, whatever length is declared, so a test can announce a wrong
  // length over an intact key.
  static MediaEncryptParams Cipher(uint32_t algorithm, uint8_t pt, unsigned keyLength = 16) {
    MediaEncryptParams m{};
    m.algorithm = algorithm;
    m.payloadType = pt;
    m.keyLength = keyLength;
    for (int i = 0; i < 16; ++i) m.key[i] = static_cast<uint8_t>(0xA0 + i);
    return m;
  }
  // A full-duplex session with the peer; its first packet comes from the
  // endpoint while the start waits for it.
  unsigned long StartWithPeer(const sAPIaudioparams& p, UdpPeer& peer, int localPort,
                              const std::vector<uint8_t>& first) {
    // The start blocks until a packet has been sent or its wait runs out, so the packets have to
    // come from another thread. It offers one about every 5 ms, for up to 200 rounds.
    std::thread feed([first] {
      for (int i = 0; i < 200; ++i) {
        FromEndpoint(first);
        if (merrow_test::Logged("AudioSender: Started audio sender thread")) {
          // A session's start discards packets waiting in the slots, so one more is offered
          // shortly after the log shows a running sender.
          usleep(20000);
          FromEndpoint(first);
          return;
        }
        usleep(5000);
      }
    });
    unsigned long h = 0;
    const unsigned long rc = StartAudioTransfer(&p, kPeer, peer.port(), localPort, kDuplexFull, kAudioHset,
                                                kAudioHset, 0, &h);
    // Joined before the result is checked: a std::thread destroyed while joinable would end the
    // process.
    feed.join();
    EXPECT_EQ(rc, kAM_Success);
    return h;
  }
};

TEST_F(AudioSessionTest, BeforeTheManagerStartsTheInterfaceAnswersNoManager) {
  const sAPIaudioparams p = Params();
  unsigned long h = 0;
  EXPECT_EQ(StartAudioTransfer(&p, kPeer, 5000, 5002, kDuplexFull, kAudioHset, kAudioHset, 0, &h), kAM_NoManager);
  EXPECT_EQ(StopAudioTransfer(1, nullptr), kAM_NoManager);
  // These two calls report success even without a manager, unlike starting and stopping a session.
  EXPECT_EQ(UpdateBearerQos(1, 46), 0u);
  EXPECT_EQ(PlayShortTone(1, 2), kAM_Success);
  ASSERT_EQ(IPTkvdInit(), 0);
  // With a manager present the answer changes: 1 is simply not the handle of a known session.
  EXPECT_EQ(StopAudioTransfer(1, nullptr), kAM_InvalidSession);
}

TEST_F(AudioSessionTest, TheManagersChecksRefuseInTheirOrderAndClampWhatItStores) {
  ASSERT_EQ(IPTkvdInit(), 0);
  CAudioManager* m = CAudioManager::GetMgrInstance();
  struct Case {
    int duplex;
    const char* addr;
    int rport, lport, input, output, format, protocol;
    unsigned long rc;
  };
  // Only the side in use is checked. Input 102 fails a sender and output 7 fails a receiver, yet a
  // receiver passes with input 7 and a sender with output 9. In the same way a receiver needs no
  // remote address or port, and a sender no local port.
  const Case cases[] = {
      {203, kPeer, 5000, 5002, 100, 100, kUlaw20, 501, kAM_InvalidDuplex},
      {kDuplexSend, "   ", 5000, 0, 100, 100, kUlaw20, 501, kAM_InvalidAddress},
      {kDuplexFull, kPeer, 0, 5002, 100, 100, kUlaw20, 501, kAM_InvalidPort},
      {kDuplexFull, kPeer, 5000, 0, 100, 100, kUlaw20, 501, kAM_InvalidPort},
      {kDuplexSend, kPeer, 5000, 0, 102, 7, kUlaw20, 501, kAM_InvalidSource},
      {kDuplexReceive, "", 0, 5002, 102, 7, kUlaw20, 501, kAM_InvalidDestination},
      {kDuplexFull, kPeer, 5000, 5002, 100, 100, 1000, 501, kAM_InvalidFormat},
      {kDuplexFull, kPeer, 5000, 5002, 100, 100, kUlaw20, 502, kAM_InvalidProtocol},
      {kDuplexReceive, "", 0, 5002, 7, 100, kUlaw20, 501, kAM_Success},
      {kDuplexSend, kPeer, 5000, 0, 101, 9, kUlaw20, 500, kAM_Success},
  };
  for (const Case& c : cases) {
    sAPIaudioparams p = Params(c.format);
    p.Protocol = c.protocol;
    unsigned long h = 0;
    EXPECT_EQ(m->CreateAudioSession(&p, c.addr, c.rport, c.lport, c.duplex, c.input, c.output, 0, &h), c.rc)
        << c.duplex << " " << c.addr;
    if (c.rc == kAM_Success) {
      // Each accepted session is removed at once, so no row depends on the one before.
      EXPECT_EQ(m->DestroyAudioSession(h), kAM_Success);
    }
  }
  sAPIaudioparams p = Params();
  p.JitterBuffer = 30;
  unsigned long h = 0;
  ASSERT_EQ(m->CreateAudioSession(&p, kPeer, 5000, 5002, kDuplexFull, 100, 100, 15, &h), kAM_Success);
  // The handle is the session's address, which is how the test reads its fields. A jitter buffer
  // of 30 is stored as 24 and an output scale of 15 as 10.
  EXPECT_EQ(reinterpret_cast<CAudioSession*>(h)->mJitterBuffer, 24);
  EXPECT_EQ(reinterpret_cast<CAudioSession*>(h)->mOutputScale, 10);
  EXPECT_TRUE(m->IsValidAudioSession(h));
  EXPECT_EQ(m->DestroyAudioSession(h), kAM_Success);
  // After the first destroy the handle is stale: the manager no longer knows it and says so, and
  // fields must not be read through it from here on.
  EXPECT_EQ(m->DestroyAudioSession(h), kAM_InvalidSession);
  EXPECT_FALSE(m->IsValidAudioSession(h));
}

TEST_F(AudioSessionTest, AnAesKeyOfOtherThanSixteenOctetsFailsTheStart) {
  ASSERT_EQ(IPTkvdInit(), 0);
  sAPIaudioparams p = Params();
  // Only the sending key has the wrong length, 8, while the receiving one is good; a single bad
  // direction fails the whole start.
  p.TxEncrypt = Cipher(MediaEncryptParams::kAes128Ctr, 101, 8);
  p.RxEncrypt = Cipher(MediaEncryptParams::kAes128Ctr, 101);
  unsigned long h = 0;
  EXPECT_EQ(StartAudioTransfer(&p, kPeer, 5000, merrow_test::FreePort(SOCK_DGRAM), kDuplexFull, 100, 100, 0, &h),
            kAM_Error);
  // A failed start leaves the caller's handle at 0.
  EXPECT_EQ(h, 0u);
  // An unknown algorithm is the null cipher.
  p.TxEncrypt = Cipher(7, 101);
  EXPECT_EQ(CAudioManager::GetMgrInstance()->CreateAudioSession(&p, kPeer, 5000, 5002, kDuplexFull, 100, 100, 0, &h),
            kAM_Success);
  EXPECT_TRUE(merrow_test::Logged("CAudioSession::SetEncryption: Unknown encryption algorithm - using Null encryption"));
  // The session is created all the same and sends in the clear, so a caller learns of the fallback
  // from the log, not from the result.
  EXPECT_EQ(reinterpret_cast<CAudioSession*>(h)->mTxCipherOn, 0);
}

TEST_F(AudioSessionTest, SentPacketsCarryTheCodecsTypeOrTheCipherTypeWithTheirPayloadEnciphered) {
  ASSERT_EQ(IPTkvdInit(), 0);
  struct Case {
    uint32_t algorithm;
    int type;
  };
  // One round in clear media and one for each cipher, every round with its own session and peer.
  for (const Case c : {Case{MediaEncryptParams::kNone, 0}, Case{MediaEncryptParams::kAes128Ctr, 101},
                       Case{MediaEncryptParams::kZrc, 102}}) {
    sAPIaudioparams p = Params();
    p.TxEncrypt = Cipher(c.algorithm, static_cast<uint8_t>(c.type));
    p.RxEncrypt = p.TxEncrypt;
    UdpPeer peer;
    const int local = merrow_test::FreePort(SOCK_DGRAM);
    const std::vector<uint8_t> plain = RtpPacket(0x80, 7, 160, 0x1234, 160);  // marker set, type 0
    const unsigned long h = StartWithPeer(p, peer, local, plain);
    const std::vector<uint8_t> got = peer.Receive();
    // Neither cipher adds bytes, so the packet keeps its 172: 12 of header and 160 of payload.
    ASSERT_EQ(got.size(), plain.size()) << c.algorithm;
    EXPECT_EQ(got[1], 0x80 | c.type) << "the talkspurt's marker kept, the type of the choice";
    // Bytes 2 to 11, the sequence number, timestamp and SSRC, pass unchanged. The ciphers depend
    // on the SSRC and sequence number, so the receiver has to read them in the clear.
    EXPECT_TRUE(std::equal(got.begin() + 2, got.begin() + 12, plain.begin() + 2));
    const std::vector<uint8_t> payload(got.begin() + 12, got.end());
    const std::vector<uint8_t> clear(plain.begin() + 12, plain.end());
    if (c.algorithm == MediaEncryptParams::kNone) {
      EXPECT_EQ(payload, clear);
    } else if (c.algorithm == MediaEncryptParams::kAes128Ctr) {
      // The index is the rollover count times 65536 plus the sequence number; in the first cycle
      // that is just 7.
      EXPECT_EQ(payload, AesCtrReference(p.TxEncrypt.key, 0x1234, 7, clear));
    } else {
      // There is no independent reference for this cipher, so the payload is deciphered again with
      // the same key, SSRC and sequence number. The inequality comes first because a cipher that
      // did nothing would pass the round trip.
      EXPECT_NE(payload, clear);
      ZRCAlgorithm zrc;
      ASSERT_EQ(zrc.Initialize(p.TxEncrypt.key, 16), 0);
      std::vector<uint8_t> back = payload;
      RTPPacketData view;
      view.ssrc = 0x1234;
      view.sequenceNumber = 7;
      view.payload = back.data();
      view.payloadLength = static_cast<uint32_t>(back.size());
      // Deciphers in place: back is both the input and the result.
      zrc.Decrypt(back.data(), &view);
      EXPECT_EQ(back, clear);
    }
    sAPISessionStats stats{};
    EXPECT_EQ(StopAudioTransfer(h, &stats), kAM_Success);
    // The feeding thread may get more than one copy through, so the count has a lower bound and no
    // exact value.
    EXPECT_GE(stats.NumFramesSent, 1u);
    EXPECT_EQ(stats.RTPPayloadType, static_cast<uint32_t>(c.type));
    EXPECT_EQ(stats.RTPSSrc, 0x1234u);
  }
}

// The endpoint's silence descriptors leave as comfort noise under its own
// payload type in clear media; enciphered, under the cipher's type.
TEST_F(AudioSessionTest, ComfortNoiseKeepsItsPayloadTypeInClearMedia) {
  ASSERT_EQ(IPTkvdInit(), 0);
  struct Case {
    uint32_t algorithm;
    uint8_t cipherType;
    int sent;  // byte 1 as sent
  };
  // In clear media 13 stays although the session's codec has type 0. Under the cipher it becomes
  // 101, so the packet's type no longer shows that it is comfort noise.
  for (const Case c : {Case{MediaEncryptParams::kNone, 0, 13}, Case{MediaEncryptParams::kAes128Ctr, 101, 101}}) {
    sAPIaudioparams p = Params();
    p.TxEncrypt = Cipher(c.algorithm, c.cipherType);
    p.RxEncrypt = p.TxEncrypt;
    UdpPeer peer;
    const std::vector<uint8_t> sid = RtpPacket(13, 9, 480, 0x1234, 1);  // one level octet, no marker
    const unsigned long h = StartWithPeer(p, peer, merrow_test::FreePort(SOCK_DGRAM), sid);
    const std::vector<uint8_t> got = peer.Receive();
    ASSERT_EQ(got.size(), sid.size()) << c.algorithm;
    EXPECT_EQ(got[1], c.sent) << c.algorithm;
    // The statistics are optional; null is passed when nobody wants them.
    EXPECT_EQ(StopAudioTransfer(h, nullptr), kAM_Success);
  }
}

TEST_F(AudioSessionTest, ReceivedPacketsBeyondTheirEndOrOfABadTypeAreDroppedAndCounted) {
  ASSERT_EQ(IPTkvdInit(), 0);
  sAPIaudioparams p = Params();
  UdpPeer peer;
  const int local = merrow_test::FreePort(SOCK_DGRAM);
  unsigned long h = 0;
  ASSERT_EQ(StartAudioTransfer(&p, kPeer, peer.port(), local, kDuplexReceive, 100, 100, 0, &h), kAM_Success);
  // Fifteen CSRCs would take 60 bytes, 40 more than follow the header.
  std::vector<uint8_t> csrc = RtpPacket(0, 1, 160, 9, 20, 0x8F);  // 15 CSRCs, 20 bytes after the header
  peer.SendTo(local, csrc);
  peer.SendTo(local, RtpPacket(8, 2, 320, 9, 160));   // A-law in a µ-law session
  peer.SendTo(local, RtpPacket(96, 3, 480, 9, 160));  // dynamic type
  // Sequence number and timestamp are both zero, which the header check refuses before any counter
  // moves.
  peer.SendTo(local, RtpPacket(0, 0, 0, 9, 160));     // not a good header: not counted
  // 12 is sent after 13, which makes one gap and one packet out of order.
  for (uint16_t seq : {10, 11, 13, 12}) peer.SendTo(local, RtpPacket(0, seq, seq * 160u, 9, 160));
  CAudioManager* m = CAudioManager::GetMgrInstance();
  sAPISessionStats stats{};
  // Each statistics read clears the largest jump and fall: wait on the
  // session's own count, then read once.
  const auto* session = reinterpret_cast<const CAudioSession*>(h);
  // Waits up to five seconds for the four good packets, which were sent last.
  for (int i = 0; i < 500 && session->mRxPackets < 4; ++i) usleep(10000);
  ASSERT_EQ(m->GetSessionStatistics(h, &stats), kAM_Success);
  // Three dropped plus four good.
  EXPECT_EQ(stats.NumFramesReceived, 7u);
  EXPECT_EQ(stats.NumFramesDropped, 3u);
  EXPECT_EQ(stats.RTPFramesReceived, 4u);
  // Both are measured from the number expected next. After 11 that is 12, and 13 lies 1 above it;
  // after 13 it is 14, and 12 lies 2 below it.
  EXPECT_EQ(stats.SeqJumpInstances, 1u);
  EXPECT_EQ(stats.SeqFallInstances, 1u);
  EXPECT_EQ(stats.LargestSeqJump, 1u);
  EXPECT_EQ(stats.LargestSeqFall, 2u);
  // The base comes from the first good packet, so the dropped ones numbered 1 to 3 don't set it.
  // The late 12 doesn't lower the highest number, 13.
  EXPECT_EQ(stats.RTPBaseSeq, 10);
  EXPECT_EQ(stats.RTPHighSeqRec, 13);
  EXPECT_GE(stats.RTPSSrc, 1u);  // a receive-only session's own SSRC
  EXPECT_LE(stats.RTPSSrc, 32767u);
  // A second read: the largest jump and fall are cleared.
  ASSERT_EQ(m->GetSessionStatistics(h, &stats), kAM_Success);
  // Reading has this side effect, so two readers of one session would take the peaks from each
  // other.
  EXPECT_EQ(stats.LargestSeqJump, 0u);
  EXPECT_EQ(stats.RTCReceived, 0);
  EXPECT_EQ(StopAudioTransfer(h, nullptr), kAM_Success);
  EXPECT_FALSE(m->IsValidAudioSession(h));
}

TEST_F(AudioSessionTest, ASlotIsNotOverwrittenWhileTheSenderHasIt) {
  const std::vector<uint8_t> a = RtpPacket(0, 1, 160, 5, 160);
  // The counter runs on for the whole process, so the test compares against its value at this
  // point.
  const uint32_t before = mAAL_PacketsDroppedWhileBusy();
  // No sender takes them: every slot fills, then a packet is dropped.
  for (int i = 0; i < kPacketSlots; ++i) EXPECT_TRUE(mAAL_PutPacket(a.data(), static_cast<int>(a.size())));
  EXPECT_FALSE(mAAL_PutPacket(a.data(), static_cast<int>(a.size())));
  EXPECT_EQ(mAAL_PacketsDroppedWhileBusy(), before + 1);
  EXPECT_FALSE(mAAL_PutPacket(a.data(), kPacketSlotBytes + 1));
  // A session's start discards it; a sender that never gets a packet is
  // waited for a bounded time and the session goes on.
  ASSERT_EQ(IPTkvdInit(), 0);
  sAPIaudioparams p = Params();
  UdpPeer peer;
  unsigned long h = 0;
  // Nobody feeds the endpoint here, so the call runs through its full wait before it returns
  // success.
  ASSERT_EQ(StartAudioTransfer(&p, kPeer, peer.port(), merrow_test::FreePort(SOCK_DGRAM), kDuplexFull, 100, 100, 0, &h),
            kAM_Success);
  EXPECT_TRUE(merrow_test::Logged("CAudioSession::Start: no packet sent within 2000 ms; the session goes on"));
  // The slots were full before the start. That this packet is taken shows that they were emptied,
  // and its arrival at the peer that the sender still works after the wait.
  EXPECT_TRUE(mAAL_PutPacket(a.data(), static_cast<int>(a.size())));
  EXPECT_EQ(peer.Receive().size(), a.size());
  EXPECT_EQ(StopAudioTransfer(h, nullptr), kAM_Success);
}

}  // namespace

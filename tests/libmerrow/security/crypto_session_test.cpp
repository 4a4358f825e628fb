// The security sessions: the EKE keys against the gatekeeper's own
// derivation and between two session objects, the DES-56 answers against
// OpenSSL's single DES, refused tokens, sessions without keys, and no
// secret in any log.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/security/eke_crypto_session.h"
#include "libmerrow/security/eke_key.h"
#include "libmerrow/security/pwd_sym_enc_session.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/libmerrow/security/ctr_oracle.h"
#include "tests/libmerrow/security/dh_peer.h"
#include "tests/libmerrow/security/prf_oracle.h"
#include "tests/support/em_samples.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The first vector comes in by value, so the caller's own copy stays as it was and calls can be
// nested.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Gives the 20 bytes of SHA-1. The buffer has room for the largest digest OpenSSL knows, and the
// result is cut to the length reported in n.
Bytes Sha1(const Bytes& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha1(), nullptr);
  return Bytes(md, md + n);
}

// Gives the full 20 bytes of HMAC-SHA-1; PeerIcv keeps only the first 12 of them.
Bytes Hmac(const Bytes& key, const Bytes& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), md, &n);
  return Bytes(md, md + n);
}

// The gatekeeper's keys: master = SHA-1 of the 128-byte secret, then the
// PRF with each label followed by Re and Rg.
struct PeerKeys {
  // Twenty bytes, the length of a SHA-1 digest, used as the HMAC key.
  Bytes auth;
  // Sixteen bytes, an AES-128 key.
  Bytes enc;
  // The nonces are eight bytes, Re first and Rg after it. The order is part of the PRF seed, so
  // swapping the halves would give other keys.
  PeerKeys(const Bytes& secret, const Bytes& nonces) {
    const Bytes master = Sha1(secret);
    auth = security_test::PSha1(master, Cat(Text(EKECryptoSession::m_sAuthorizationString), nonces),
                                20);
    enc =
        security_test::PSha1(master, Cat(Text(EKECryptoSession::m_sEncryptionString), nonces), 16);
  }
};

// A message with a 12-byte placeholder in its middle.
const Bytes kPlaceholder = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC};

// The head is 17 characters long, so the placeholder fills bytes 17 to 28 of a 42-byte message.
// PeerIcv and the refused-secret test below rely on that offset of 17; a change to the head text
// must change them too.
Bytes Message() {
  Bytes m = Text("RAS message head ");
  m = Cat(m, kPlaceholder);
  return Cat(m, Text(" and its tail"));
}

// The ICV the session writes for the message.
Bytes SessionIcv(ICryptoSession& session) {
  // Each call builds a new message, because GenerateICV gets a writable pointer. Two calls on one
  // session therefore start from the same bytes, and their results differ only if the key does.
  Bytes m = Message();
  Bytes icv(12);
  EXPECT_EQ(session.ICVProc()->GenerateICV(m.data(), static_cast<int>(m.size()),
                                           kPlaceholder.data(), 12, icv.data()),
            ICVProcessor::ICV_OK);
  return icv;
}

// The ICV the gatekeeper expects under its authentication key.
Bytes PeerIcv(const Bytes& auth) {
  // The check value is taken over the message with its own 12-byte field set to zero, since the
  // value cannot cover itself. Bytes 17 to 28 are cleared, the whole 42 bytes go through HMAC, and
  // the first 12 of the 20 digest bytes are the answer.
  Bytes m = Message();
  const size_t at = 17;
  std::fill(m.begin() + at, m.begin() + at + 12, 0);
  const Bytes digest = Hmac(auth, m);
  return Bytes(digest.begin(), digest.begin() + 12);
}

// Builds the 16-byte first counter block: the direction byte twice, the 12-byte vector, then two
// zero bytes where the block count starts. With d = 0x5C and the vector 1 to 12 it is 5C 5C 01 02
// ... 0C 00 00.
Bytes Counter(unsigned char d, const Bytes& iv) {
  return Cat(Cat(Bytes{d, d}, iv), Bytes{0, 0});
}

// Sets the library's handset key against a gatekeeper written directly on OpenSSL. The session
// under test is built from secret_, the expected keys from peer_secret_, so a mistake in the
// library's derivation is not repeated in the expected value.
class EkeSession : public ::testing::Test {
 protected:
  // The asserts stop the setup, and a fatal failure here keeps the test body from running on
  // half-built keys.
  void SetUp() override {
    ASSERT_TRUE(handset_.IsValid());
    ASSERT_TRUE(gatekeeper_.ok());
    const Bytes half = gatekeeper_.Public();
    remote_ = std::make_unique<DHRemoteKey>(half.data(), static_cast<int>(half.size()), rg_);
    secret_ = std::make_unique<SharedSecret>(handset_, *remote_);
    ASSERT_TRUE(secret_->IsValid());
    // The length goes in as the room in the buffer and comes back as the bytes written. A public
    // value with leading zero bytes can be shorter than 128, hence the resize.
    Bytes ours(128);
    int len = 128;
    ASSERT_GT(handset_.PublicKey(ours.data(), len), 0);
    ours.resize(len);
    peer_secret_ = gatekeeper_.Secret(ours);
    // Re from the handset, then Rg from the gatekeeper: the same order that PeerKeys puts after
    // each label.
    nonces_ = Cat(Bytes(handset_.Re(), handset_.Re() + 4), Bytes(rg_, rg_ + 4));
  }

  // The extension and password given here have no part in PeerKeys. The keys still agree, so they
  // depend on the secret and the nonces alone.
  std::unique_ptr<EKECryptoSession> Make(const Bytes& sid) {
    return std::make_unique<EKECryptoSession>(CString("2001"), CString("pw"), *secret_,
                                              nonces_.data(), sid.data(),
                                              static_cast<int>(sid.size()));
  }

  DHLocalKey handset_;
  security_test::Gatekeeper gatekeeper_;
  // A fixed Rg keeps the gatekeeper's nonce known; the variation between runs comes from the
  // generated key pairs and Re.
  const unsigned char rg_[4] = {0x10, 0x20, 0x30, 0x40};
  std::unique_ptr<DHRemoteKey> remote_;
  std::unique_ptr<SharedSecret> secret_;
  Bytes peer_secret_;
  Bytes nonces_;
};

// Equal check values show that both sides hold the same authentication key; the two passes of the
// cipher then show the same for the encryption key, once in each direction.
TEST_F(EkeSession, KeysAgreeWithTheGatekeeper) {
  auto session = Make(Text("session-1"));
  ASSERT_TRUE(session->IsValid());
  EXPECT_EQ(session->SessionType(), ICryptoSession::kEkeSession);
  const PeerKeys peer(peer_secret_, nonces_);
  EXPECT_EQ(SessionIcv(*session), PeerIcv(peer.auth));

  // A body the gatekeeper encrypted (its direction: 5C 5C) decrypts here.
  const Bytes iv = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // 46 bytes, so the body takes two full AES blocks and 14 bytes of a third. The counter has to
  // advance twice, and the last block is used only in part.
  const Bytes body = Text("an EncryptedMessage body longer than one block");
  const Bytes from_peer = security_test::AesCtr(peer.enc, Counter(0x5C, iv), body);
  Bytes out(body.size());
  ASSERT_EQ(session->Encrypter()->Decrypt(from_peer.data(), static_cast<int>(from_peer.size()),
                                          iv.data(), 12, out.data()),
            AESEncrypter::AES_OK);
  EXPECT_EQ(out, body);

  // And what the handset sends (36 36) the gatekeeper reads.
  Bytes sent(body.size());
  // The vector is an output here: the session chooses it, and the peer needs it to rebuild the
  // counter block.
  Bytes sent_iv(12);
  ASSERT_EQ(session->Encrypter()->Encrypt(body.data(), static_cast<int>(body.size()),
                                          sent_iv.data(), sent.data()),
            AESEncrypter::AES_OK);
  // Counter mode XORs the same keystream to encrypt and to decrypt, so running AesCtr over the
  // ciphertext gives back the body.
  EXPECT_EQ(security_test::AesCtr(peer.enc, Counter(0x36, sent_iv), sent), body);
}

TEST_F(EkeSession, RenegotiationRederivesFromTheSameMasterKey) {
  auto session = Make(Text("sid"));
  // Renegotiating with unchanged nonces must give the same keys again. If the session derived from
  // its current keys instead of the master key, this value would move.
  const Bytes before = SessionIcv(*session);
  session->Renegotiate(nonces_.data());
  EXPECT_EQ(SessionIcv(*session), before);

  Bytes renewed = nonces_;
  // Bytes 0 to 3 are Re and stay; byte 4 is the first of Rg and goes from 0x10 to 0xEF.
  renewed[4] ^= 0xFF;  // the gatekeeper's new nonce
  session->Renegotiate(renewed.data());
  ASSERT_TRUE(session->IsValid());
  const PeerKeys peer(peer_secret_, renewed);
  EXPECT_EQ(SessionIcv(*session), PeerIcv(peer.auth));
  // Rules out a session that ignored the new nonces and went on with its first keys.
  EXPECT_NE(SessionIcv(*session), before);
  // Twelve bytes of value 7; with braces it would be a vector of the two bytes 12 and 7.
  const Bytes iv(12, 7);
  const Bytes body = Text("after renegotiation");
  const Bytes from_peer = security_test::AesCtr(peer.enc, Counter(0x5C, iv), body);
  Bytes out(body.size());
  // The result code is not looked at here. The output starts as zeros, so a failed call would show
  // up in the comparison below.
  session->Encrypter()->Decrypt(from_peer.data(), static_cast<int>(from_peer.size()), iv.data(), 12,
                                out.data());
  EXPECT_EQ(out, body);
  // The identifier given at construction has to survive a change of keys, since Renegotiate is
  // handed nonces only.
  EXPECT_TRUE(session->SIDEqual(Text("sid").data(), 3));
}

TEST_F(EkeSession, SessionIdentifierMustMatchExactly) {
  const Bytes sid = {0x01, 0x02, 0x03, 0x04, 0x05};
  auto session = Make(sid);
  ASSERT_EQ(session->SIDLength(), 5);
  EXPECT_EQ(Bytes(session->SID(), session->SID() + 5), sid);
  Bytes changed = sid;
  changed[4] ^= 1;
  const Bytes longer = Cat(sid, Bytes{0});
  // The cases after the exact match are a true prefix, the same bytes with a zero added, the right
  // length with the last byte changed from 5 to 4, and no identifier at all. They catch a
  // comparison that stops at the shorter length, one that treats the bytes as a C string, and one
  // that accepts an empty identifier.
  struct Case {
    Bytes id;
    int length;
    bool equal;
  } cases[] = {{sid, 5, true}, {sid, 4, false}, {longer, 6, false}, {changed, 5, false},
               {Bytes{}, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(session->SIDEqual(c.id.empty() ? nullptr : c.id.data(), c.length), c.equal)
        << c.length;
}

TEST_F(EkeSession, WithoutAUsableSecretNothingIsProtected) {
  // A remote value of 1 is refused; the session built on it has no keys,
  // and every use of it fails with nothing written.
  const Bytes one = {1};
  // 1 to any power is 1, so the secret would not depend on the handset's private value and anyone
  // could compute it.
  DHRemoteKey bad(one.data(), 1, rg_);
  SharedSecret failed(handset_, bad);
  ASSERT_FALSE(failed.IsValid());
  EKECryptoSession session(CString("2001"), CString("pw"), failed, nonces_.data(), nullptr, 0);
  EXPECT_FALSE(session.IsValid());
  // The processors exist even when there are no keys. A caller can use them without a null check
  // and learns of the missing keys from the result code.
  ASSERT_NE(session.ICVProc(), nullptr);
  ASSERT_NE(session.Encrypter(), nullptr);

  Bytes m = Message();
  // The 0xEE filling shows writes: a buffer that still holds it after the call was not touched,
  // while a zero filling could hide a cleared output.
  Bytes icv(12, 0xEE);
  EXPECT_EQ(session.ICVProc()->GenerateICV(m.data(), static_cast<int>(m.size()),
                                           kPlaceholder.data(), 12, icv.data()),
            ICVProcessor::ICV_NO_KEY);
  EXPECT_EQ(m, Message());
  EXPECT_EQ(icv, Bytes(12, 0xEE));
  // A message protected under the keys a zero secret would give fails.
  const PeerKeys zero(Bytes(128, 0), nonces_);
  Bytes received = Message();
  const Bytes forged = PeerIcv(zero.auth);
  // Puts the check value over the placeholder at offset 17, which is how a message looks when it
  // arrives.
  std::copy(forged.begin(), forged.end(), received.begin() + 17);
  // AuthenticateICV gets a writable pointer to the message, so a copy is kept to show that the
  // refusal leaves it unchanged.
  const Bytes as_received = received;
  EXPECT_EQ(session.ICVProc()->AuthenticateICV(received.data(), static_cast<int>(received.size()),
                                               forged.data(), 12),
            ICVProcessor::ICV_NO_KEY);
  EXPECT_EQ(received, as_received);

  // Refusing is not enough for a sender: if the body were copied to the output along with the
  // error, it could still be sent unencrypted. Both the output and the vector must therefore keep
  // their filling.
  const Bytes body = Text("a body that must not leave in the clear");
  Bytes out(body.size(), 0xEE), iv(12, 0xEE);
  EXPECT_EQ(session.Encrypter()->Encrypt(body.data(), static_cast<int>(body.size()), iv.data(),
                                         out.data()),
            AESEncrypter::AES_NO_KEY);
  EXPECT_EQ(out, Bytes(body.size(), 0xEE));
  EXPECT_EQ(iv, Bytes(12, 0xEE));
  EXPECT_EQ(session.Encrypter()->Decrypt(body.data(), static_cast<int>(body.size()), iv.data(), 12,
                                         out.data()),
            AESEncrypter::AES_NO_KEY);
  EXPECT_EQ(out, Bytes(body.size(), 0xEE));

  // New nonces do not make keys out of no master key.
  session.Renegotiate(nonces_.data());
  // Renegotiation needs a master key, and a refused secret never gave one, so valid nonces change
  // nothing here. The next test has the opposite case, a good secret with the nonces missing.
  EXPECT_FALSE(session.IsValid());
  EXPECT_EQ(session.ICVProc()->GenerateICV(m.data(), static_cast<int>(m.size()),
                                           kPlaceholder.data(), 12, icv.data()),
            ICVProcessor::ICV_NO_KEY);
}

TEST_F(EkeSession, MissingNoncesLeaveNoKeysUntilRenegotiated) {
  // The secret is usable but the nonces are null. The master key can be made, while the two
  // session keys cannot.
  EKECryptoSession session(CString("2001"), CString("pw"), *secret_, nullptr, nullptr, 0);
  EXPECT_FALSE(session.IsValid());
  Bytes m = Message();
  Bytes icv(12);
  EXPECT_EQ(session.ICVProc()->GenerateICV(m.data(), static_cast<int>(m.size()),
                                           kPlaceholder.data(), 12, icv.data()),
            ICVProcessor::ICV_NO_KEY);
  // Null nonces are refused a second time without losing the master key, as the successful call
  // after this one shows.
  session.Renegotiate(nullptr);
  EXPECT_FALSE(session.IsValid());
  // The master key stands, so proper nonces key the session.
  session.Renegotiate(nonces_.data());
  ASSERT_TRUE(session.IsValid());
  // Keys made late must equal those of a session that had its nonces from the start.
  EXPECT_EQ(SessionIcv(session), PeerIcv(PeerKeys(peer_secret_, nonces_).auth));
}

// The whole exchange with the library's classes on both ends: the
// gatekeeper reads the handset's half-key with the password, each side
// computes the secret, and the two sessions agree on both keys.
TEST(EkeExchange, TwoSessionsAgreeEndToEnd) {
  const std::string password = "8734 secret";
  // Both ends use the handset's class here, so this test shows that the classes fit together; the
  // comparison with independent arithmetic is done in the fixture tests above.
  DHLocalKey handset, gatekeeper;
  ASSERT_TRUE(handset.IsValid());
  ASSERT_TRUE(gatekeeper.IsValid());

  // GatekeeperRequest: the encrypted public value, Re and the vector.
  EKEKey eke(handset, password.data(), static_cast<unsigned int>(password.size()));
  ASSERT_TRUE(eke.IsValid());
  Bytes half(128);
  int len = 128;
  ASSERT_TRUE(eke.EncKey(half.data(), len));
  // The size is reported in bits, so 1024 bits leave all 128 bytes in place and a shorter half-key
  // is cut to its real length.
  half.resize(static_cast<size_t>(eke.EKeyBits() / 8));
  Bytes iv(12);
  // The length is both input and output, so it is set to the buffer's size before each of these
  // calls.
  len = 12;
  ASSERT_TRUE(eke.IV(iv.data(), len));
  Bytes re(4);
  len = 4;
  ASSERT_TRUE(handset.Re(re.data(), len));

  // The gatekeeper decrypts the half-key under SHA-1 of the password.
  const Bytes digest = Sha1(Bytes(password.begin(), password.end()));
  // The AES key is the first 16 of the 20 digest bytes. The direction bytes are 36 36 because the
  // handset encrypted this, and the same counter-mode run that encrypts also decrypts.
  const Bytes handset_public = security_test::AesCtr(
      Bytes(digest.begin(), digest.begin() + 16), Counter(0x36, iv), half);

  // GatekeeperConfirm: its public value in the clear and Rg.
  Bytes rg(4);
  len = 4;
  // The class calls its own nonce Re on either end, so the gatekeeper object's Re plays the part
  // of Rg.
  ASSERT_TRUE(gatekeeper.Re(rg.data(), len));
  Bytes gk_public(128);
  len = 128;
  ASSERT_GT(gatekeeper.PublicKey(gk_public.data(), len), 0);
  gk_public.resize(static_cast<size_t>(len));

  // Each side pairs the other's public value with the other's nonce: the handset gets Rg, the
  // gatekeeper gets Re.
  DHRemoteKey at_handset(gk_public.data(), static_cast<int>(gk_public.size()), rg.data());
  DHRemoteKey at_gatekeeper(handset_public.data(), static_cast<int>(handset_public.size()),
                            re.data());
  SharedSecret handset_secret(handset, at_handset);
  SharedSecret gatekeeper_secret(gatekeeper, at_gatekeeper);
  ASSERT_TRUE(handset_secret.IsValid());
  ASSERT_TRUE(gatekeeper_secret.IsValid());
  EXPECT_EQ(Bytes(handset_secret.Value(), handset_secret.Value() + 128),
            Bytes(gatekeeper_secret.Value(), gatekeeper_secret.Value() + 128));

  // Both sessions get one and the same buffer, with Re first on either side. Were each end to put
  // its own nonce first, the two would derive different keys.
  const Bytes nonces = Cat(re, rg);
  const Bytes sid = Text("gk-session-7");
  EKECryptoSession ours(CString("2001"), CString(password.c_str()), handset_secret, nonces.data(),
                        sid.data(), static_cast<int>(sid.size()));
  EKECryptoSession theirs(CString("2001"), CString(password.c_str()), gatekeeper_secret,
                          nonces.data(), sid.data(), static_cast<int>(sid.size()));
  ASSERT_TRUE(ours.IsValid());
  ASSERT_TRUE(theirs.IsValid());
  EXPECT_TRUE(theirs.SIDEqual(ours.SID(), ours.SIDLength()));

  // Integrity check values both ways, and a changed byte refused.
  auto protect = [](ICryptoSession& from) {
    // The message and its check value are returned together, as a receiver would get them, and
    // GenerateICV has run on this very copy.
    Bytes m = Message();
    Bytes icv(12);
    EXPECT_EQ(from.ICVProc()->GenerateICV(m.data(), static_cast<int>(m.size()),
                                          kPlaceholder.data(), 12, icv.data()),
              ICVProcessor::ICV_OK);
    return std::make_pair(m, icv);
  };
  // The pair is taken by value, so whatever AuthenticateICV does to the message it is given stays
  // in this copy.
  auto check = [](ICryptoSession& at, std::pair<Bytes, Bytes> sent) {
    return at.ICVProc()->AuthenticateICV(sent.first.data(), static_cast<int>(sent.first.size()),
                                         sent.second.data(), 12);
  };
  EXPECT_EQ(check(theirs, protect(ours)), ICVProcessor::ICV_OK);
  EXPECT_EQ(check(ours, protect(theirs)), ICVProcessor::ICV_OK);
  auto tampered = protect(ours);
  // Byte 0 is in the head, outside the 12-byte field, so this tests that the surrounding text is
  // covered.
  tampered.first[0] ^= 1;
  EXPECT_EQ(check(theirs, tampered), ICVProcessor::ICV_WRONG);

  // Same encryption key: in counter mode, one object's keystream undoes
  // the other's for the same vector.
  auto agree = [&](const Bytes& body) {
    // Both objects act as the handset: Encrypt uses direction 36 36 and Decrypt 5C 5C, so one
    // cannot read what the other encrypts. Calling Decrypt on both gives each the same counter
    // block. The first pass XORs the keystream in and the second takes it out, which succeeds only
    // when the keys are equal.
    Bytes once(body.size()), twice(body.size());
    EXPECT_EQ(theirs.Encrypter()->Decrypt(body.data(), static_cast<int>(body.size()), iv.data(), 12,
                                          once.data()),
              AESEncrypter::AES_OK);
    // Without this check, two calls that merely copied their input would pass as agreement.
    EXPECT_NE(once, body);
    EXPECT_EQ(ours.Encrypter()->Decrypt(once.data(), static_cast<int>(once.size()), iv.data(), 12,
                                        twice.data()),
              AESEncrypter::AES_OK);
    return twice == body;
  };
  EXPECT_TRUE(agree(Text("a Q.931 body of more than one block")));

  // The gatekeeper's new nonce, renegotiated on both sides.
  Bytes renewed = nonces;
  // Byte 7 is the last byte of Rg. Changing one byte is enough to change both derived keys.
  renewed[7] ^= 0x5A;
  ours.Renegotiate(renewed.data());
  // Only one side has the new nonce at this point, so its messages must fail at the other until
  // that side renegotiates as well.
  EXPECT_NE(check(theirs, protect(ours)), ICVProcessor::ICV_OK);
  theirs.Renegotiate(renewed.data());
  EXPECT_EQ(check(theirs, protect(ours)), ICVProcessor::ICV_OK);
  EXPECT_TRUE(agree(Text("after the renegotiation")));
}

// Single DES from OpenSSL's legacy provider, in a library context of the
// test's own.
class LegacyDes {
 public:
  LegacyDes() {
    // Single DES lives in OpenSSL's legacy provider. Loading that into a private context leaves
    // the default context, and with it the algorithms other code can fetch, unchanged.
    ctx_ = OSSL_LIB_CTX_new();
    legacy_ = OSSL_PROVIDER_load(ctx_, "legacy");
    // Once a provider is loaded by hand, OpenSSL no longer brings in the default one by itself, so
    // it is loaded here explicitly.
    default_ = OSSL_PROVIDER_load(ctx_, "default");
    // Gives null when the legacy provider is not installed. ok() reports that, and the fixture
    // stops there.
    ecb_ = EVP_CIPHER_fetch(ctx_, "DES-ECB", nullptr);
  }
  ~LegacyDes() {
    // The cipher belongs to a provider and the providers to the context, so they are released in
    // the reverse of the order they were obtained.
    EVP_CIPHER_free(ecb_);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    OSSL_LIB_CTX_free(ctx_);
  }
  // The destructor frees raw handles, so a copy would release them a second time.
  LegacyDes(const LegacyDes&) = delete;
  LegacyDes& operator=(const LegacyDes&) = delete;

  bool ok() const { return ecb_ != nullptr; }
  // Encrypts exactly 8 bytes under an 8-byte key. Padding is off and the input is one full block,
  // so the update call delivers everything and no final call follows.
  Bytes Block(const Bytes& key, const unsigned char* in) const {
    Bytes out(8);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int n = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(c, ecb_, nullptr, key.data(), nullptr), 1);
    EVP_CIPHER_CTX_set_padding(c, 0);
    EXPECT_EQ(EVP_EncryptUpdate(c, out.data(), &n, in, 8), 1);
    EVP_CIPHER_CTX_free(c);
    return out;
  }

 private:
  OSSL_LIB_CTX* ctx_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  EVP_CIPHER* ecb_ = nullptr;
};

class DesSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library reports the size of its context structure; comparing it with sizeof shows that
    // the header and the linked library agree on the layout before a context is used.
    ASSERT_EQ(EmASN1InitLibrary(), sizeof(_EmASN1Context));
    // The context is set up for a ClearToken, which is the type Encode passes to the encoder.
    ASSERT_EQ(EmASN1InitContext(&context_, EM_ASN1_PDUTYPE_H225_CLEARTOKEN), 0u);
    ASSERT_TRUE(des_.ok());
  }
  void TearDown() override { EmASN1UnInitContext(&context_); }

  Bytes Encode(const EmClearToken& token) {
    uint8_t* buffer = nullptr;
    long length = 0;
    EXPECT_EQ(EmASN1EncodePDU(&context_, &token, &buffer, &length), 0u);
    // The encoder allocates the buffer, so the bytes are copied out first and the buffer is then
    // given back through the same context.
    Bytes out(buffer, buffer + length);
    EmASN1FreeBuf(&context_, buffer);
    return out;
  }

  // The password folded into 8 key bytes: "Type New" each character
  // shifted left by one over 8 bytes, "Type Old" as it is over 7.
  static Bytes Key(const std::string& password, bool type_new) {
    // Characters past the width wrap round and are XORed in. For "secret42" the new type gives
    // each character its own byte, 's' 0x73 becoming 0xE6. In the old type the eighth character
    // '2' (0x32) falls on byte 0 and makes it 0x73 ^ 0x32 = 0x41, while byte 7 stays zero.
    Bytes key(8, 0);
    const size_t width = type_new ? 8 : 7;
    for (size_t i = 0; i < password.size(); ++i) {
      const auto c = static_cast<unsigned char>(password[i]);
      key[i % width] ^= static_cast<unsigned char>(type_new ? (c << 1) & 0xFF : c);
    }
    return key;
  }

  // ECB over the whole blocks, then the tail swapped with the bytes 8
  // before it and the last whole block position encrypted again.
  Bytes Answer(const Bytes& encoding, const Bytes& key) const {
    Bytes out = encoding;
    // Take 21 bytes, so r = 5. Blocks 0 to 7 and 8 to 15 are encrypted, bytes 16 to 20 change
    // places with bytes 8 to 12, and bytes 8 to 15 are encrypted again. The length stays 21. A
    // part block needs a whole one before it: below 8 bytes the index n - r - 8 would wrap, so
    // callers must pass at least 8.
    const size_t n = out.size(), r = n % 8;
    for (size_t i = 0; i + 8 <= n; i += 8) {
      const Bytes c = des_.Block(key, out.data() + i);
      std::copy(c.begin(), c.end(), out.begin() + static_cast<long>(i));
    }
    if (r != 0) {
      for (size_t i = 0; i < r; ++i) std::swap(out[n - r + i], out[n - r - 8 + i]);
      const Bytes c = des_.Block(key, out.data() + n - r - 8);
      std::copy(c.begin(), c.end(), out.begin() + static_cast<long>(n - r - 8));
    }
    return out;
  }

  _EmASN1Context context_{};
  LegacyDes des_;
};

TEST_F(DesSession, AnswersAreTheTokenUnderSingleDes) {
  const std::string password = "secret42";
  samples::Token with_time;
  // A longer token, so that one of the two encodings ends in a part block.
  samples::Token with_challenge;
  // The token holds only a pointer to this array, so the array must live as long as the token is
  // encoded.
  uint8_t challenge[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  with_challenge.token.challenge = {sizeof challenge, challenge};
  // The mask bit marks the optional field as present for the encoder.
  with_challenge.token.bit_mask |= Emchallenge_present;
  bool tail_seen = false;
  for (const EmClearToken* token : {&with_time.token, &with_challenge.token}) {
    const Bytes encoding = Encode(*token);
    ASSERT_GE(encoding.size(), 8u);
    // Records whether a part block came up at all, so that the swap in Answer is known to have
    // been tested and not skipped by chance.
    tail_seen = tail_seen || encoding.size() % 8 != 0;
    for (bool type_new : {true, false}) {
      SCOPED_TRACE(testing::Message() << encoding.size() << " bytes, new type " << type_new);
      PwdSymEncSession session(CString("2001"), CString(password.c_str()));
      // The new type is left to the constructor's default, so the first pass tests that default
      // too.
      if (!type_new) session.SetEncryptionType(false);
      EXPECT_EQ(session.EncryptionType(), type_new ? 2 : 1);
      EXPECT_STREQ(session.ProfileName(), type_new ? "DES 56 (Type New)" : "DES 56 (Type Old)");
      ASSERT_EQ(session.EncryptPasswd(*token), 0u);
      // The tail swap adds no padding, so the answer is exactly as long as the encoding.
      ASSERT_EQ(session.EncryptedPasswdLen(), encoding.size());
      Bytes answer(encoding.size());
      ASSERT_TRUE(session.EncryptedPasswd(answer.data(), static_cast<int>(answer.size())));
      EXPECT_EQ(answer, Answer(encoding, Key(password, type_new)));
    }
  }
  EXPECT_TRUE(tail_seen);
  // A fresh session answers with the new type.
  PwdSymEncSession fresh{CString(password.c_str())};
  EXPECT_EQ(fresh.EncryptionType(), 2);
}

TEST_F(DesSession, TokensTheAnswerCannotHoldAreRefused) {
  const std::string password = "secret42";
  samples::Token good;
  // Too long: an OID of 300 arcs encodes to more than the 256 answer bytes.
  samples::Token long_token;
  // The first two arcs share one byte and each of the other 298 takes one more, so the identifier
  // alone comes to 299 bytes, above the limit of 256.
  std::vector<uint32_t> arcs(300, 1);
  arcs[0] = 0;
  long_token.token.tokenOID = {static_cast<uint16_t>(arcs.size()), arcs.data()};
  // Too short: the OID {0 0} alone encodes to less than one DES block.
  samples::Token short_token;
  uint32_t two_arcs[2] = {0, 0};
  short_token.token.tokenOID = {2, two_arcs};
  // Clearing the mask leaves out the optional fields, which would otherwise lift the encoding over
  // 8 bytes.
  short_token.token.bit_mask = 0;
  ASSERT_GT(Encode(long_token.token).size(), 256u);
  ASSERT_LT(Encode(short_token.token).size(), 8u);
  // The token does encode, so the refusal below is due to its length and not to a failure in the
  // encoder.
  ASSERT_GT(Encode(short_token.token).size(), 0u);

  struct Case {
    const EmClearToken* token;
    uint32_t error;
  } cases[] = {{&long_token.token, CCryptoAgent::E_ANSWER_TOO_LONG},
               {&short_token.token, CCryptoAgent::E_ANSWER_TOO_SHORT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    PwdSymEncSession session{CString(password.c_str())};
    // A good answer first: the refused token must not leave it behind.
    ASSERT_EQ(session.EncryptPasswd(good.token), 0u);
    // Confirms that there is an old answer to lose; without one, the zero length checked later
    // would prove nothing.
    ASSERT_GT(session.EncryptedPasswdLen(), 0u);
    EXPECT_EQ(session.EncryptPasswd(*c.token), c.error);
    EXPECT_EQ(session.EncryptedPasswdLen(), 0u);
    unsigned char buf[300];
    std::fill(buf, buf + sizeof buf, 0xEE);
    // Asking for the full buffer and for a single block must both fail, with all 300 bytes of
    // filling left in place.
    EXPECT_FALSE(session.EncryptedPasswd(buf, 256));
    EXPECT_FALSE(session.EncryptedPasswd(buf, 8));
    EXPECT_EQ(Bytes(buf, buf + sizeof buf), Bytes(sizeof buf, 0xEE));
  }
}

TEST_F(DesSession, AnswerCopiesAreBounded) {
  PwdSymEncSession session{CString("secret")};
  unsigned char buf[300];
  std::fill(buf, buf + sizeof(buf), 0xEE);
  // No answer yet: nothing to hand out.
  EXPECT_EQ(session.EncryptedPasswdLen(), 0u);
  EXPECT_FALSE(session.EncryptedPasswd(buf, 256));
  EXPECT_EQ(buf[0], 0xEE);

  samples::Token token;
  ASSERT_EQ(session.EncryptPasswd(token.token), 0u);
  const unsigned int n = session.EncryptedPasswdLen();
  ASSERT_GT(n, 0u);
  // One byte more than the answer buffer holds, and then a negative count, which would turn into a
  // huge size if it were converted to unsigned.
  EXPECT_FALSE(session.EncryptedPasswd(buf, 257));
  EXPECT_FALSE(session.EncryptedPasswd(buf, -1));
  EXPECT_EQ(buf[0], 0xEE);
  // 256 copies the whole answer buffer: the answer, then the cleared rest.
  ASSERT_TRUE(session.EncryptedPasswd(buf, 256));
  EXPECT_EQ(Bytes(buf + n, buf + 256), Bytes(256 - n, 0));
  // The copy stops at the 256 bytes asked for, and the next byte keeps its filling.
  EXPECT_EQ(buf[256], 0xEE);
}

TEST(PwdSymEncSession, HasNoIntegrityCheckOrCipher) {
  PwdSymEncSession session(CString("2001"), CString("secret"));
  // Unlike an EKE session without keys, which still has both processors, this one returns null, so
  // code that handles either kind must check the pointers first.
  EXPECT_EQ(session.ICVProc(), nullptr);
  EXPECT_EQ(session.Encrypter(), nullptr);
  EXPECT_EQ(session.SessionType(), ICryptoSession::kPasswordSession);
  // There is no session identifier to compare with, so a null one and an arbitrary one of 8 bytes
  // both count as equal.
  EXPECT_TRUE(session.SIDEqual(nullptr, 0));
  EXPECT_TRUE(session.SIDEqual(Text("anything").data(), 8));
  EXPECT_EQ(session.SID(), nullptr);
  EXPECT_EQ(session.SIDLength(), 0);
  EXPECT_TRUE(session.Extension() == "2001");
  PwdSymEncSession alone{CString("secret")};
  EXPECT_TRUE(alone.Extension().IsEmpty());
}

// Neither profile writes a password, a key or an answer to the system log,
// standard output or standard error.
TEST_F(EkeSession, NoSecretReachesALog) {
  const std::string password = "Pw-7319-zz";
  // Lines left by earlier tests are dropped, so that what is collected later comes from this test.
  merrow_test::ClearSyslogLines();
  // Descriptors 1 and 2 are captured before any object is made, and the inner block destroys the
  // objects before the output is taken. Anything written by constructors or destructors is
  // included.
  merrow_test::Capture out(1), err(2);
  {
    EKEKey eke(handset_, password.data(), static_cast<unsigned int>(password.size()));
    EKECryptoSession session(CString("2001"), CString(password.c_str()), *secret_, nonces_.data(),
                             nullptr, 0);
    SessionIcv(session);
    session.Renegotiate(nonces_.data());
    PwdSymEncSession des(CString("2001"), CString(password.c_str()));
    samples::Token token;
    des.EncryptPasswd(token.token);
    const Bytes one = {1};
    // A refused secret takes the error path, where a log message is more likely, so an unkeyed
    // session is run as well.
    DHRemoteKey bad(one.data(), 1, rg_);
    SharedSecret failed(handset_, bad);
    EKECryptoSession unkeyed(CString("2001"), CString(password.c_str()), failed, nonces_.data(),
                             nullptr, 0);
    Bytes m = Message();
    Bytes icv(12);
    unkeyed.ICVProc()->GenerateICV(m.data(), static_cast<int>(m.size()), kPlaceholder.data(), 12,
                                   icv.data());
  }
  std::string text = out.Take() + err.Take();
  for (const std::string& line : merrow_test::SyslogLines()) text += line + "\n";
  EXPECT_EQ(text.find(password), std::string::npos) << text;
  // The keys are worked out on the peer's side, since the sessions do not hand theirs out. They
  // match the session's because the secret and nonces are the same.
  const PeerKeys keys(peer_secret_, nonces_);
  auto hex = [](const Bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
      s += digits[c >> 4];
      s += digits[c & 15];
    }
    return s;
  };
  std::string lower = text;
  // The hex strings searched for are lower case; folding the text lets a dump in capitals match
  // too.
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  // The first 16 bytes stand for the shared secret, which keeps all three entries at least as long
  // as the prefix used below.
  const Bytes secret_head(peer_secret_.begin(), peer_secret_.begin() + 16);
  for (const Bytes& secret : {keys.auth, keys.enc, secret_head})
    EXPECT_EQ(lower.find(hex(secret).substr(0, 16)), std::string::npos);
}

}  // namespace

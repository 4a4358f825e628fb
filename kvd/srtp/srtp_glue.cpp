/*
 * Keeps two libsrtp sessions for each of four streams and runs media packets through them in
 * place, ingress to protect and egress to unprotect. srtpSet stores a stream's parameters, starts
 * libsrtp if needed and builds both sessions; the packet calls then look at the stored enable flag
 * and at the session's own valid flag. The sessions, parameters and the started flag share one
 * mutex, which is not recursive, so the helpers named Locked expect the caller to hold it.
 * srtpGlueOps hands the entry points out as a table.
 */
#include "kvd/srtp/srtp_glue.h"

#include <srtp2/srtp.h>

#include <cstring>
#include <mutex>

#include "platform/kernel/kmem.h"

namespace kvd {
namespace {

constexpr int kStreams = 4;

struct Session {
  bool valid = false;
  srtp_t ctx = nullptr;
};

struct StreamSrtp {
  KVD_SRTP_PARMS parms{};
  Session ingress;
  Session egress;
};

// The streams' sessions are used by the message thread, the network
// threads and the stream commands.
std::mutex gLock;
StreamSrtp gStreams[kStreams];

bool StreamOk(int s) { return s >= 0 && s < kStreams; }

void Free(Session& s) {
  if (s.valid && s.ctx != nullptr) srtp_dealloc(s.ctx);
  s.valid = false;
  s.ctx = nullptr;
}

// Each direction has its own session because libsrtp ties a wildcard SSRC policy to outbound or
// inbound. On failure `out` stays not valid and the libsrtp status is returned.
int SetUp(Session& out, const KVD_SRTP_POLICY& p, bool outbound) {
  srtp_policy_t policy;
  memset(&policy, 0, sizeof policy);
  srtp_crypto_policy_t& c = policy.rtp;
  const bool aes = p.cipher == KVD_SRTP_CIPHER_AES_CM_128;
  const bool auth = p.auth == KVD_SRTP_AUTH_HMAC_SHA1_32;
  if (aes && auth) {
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&c);
  } else if (aes) {
    srtp_crypto_policy_set_aes_cm_128_null_auth(&c);
  } else if (auth) {
    srtp_crypto_policy_set_null_cipher_hmac_sha1_80(&c);
    // The helper sets a 10-byte tag; cutting it to 4 gives the same tag length as the AES case
    // with authentication.
    c.auth_tag_len = 4;
  } else {
    srtp_crypto_policy_set_null_cipher_hmac_null(&c);
  }
  policy.rtcp = c;
  policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
  // libsrtp takes key and salt as one run, here 16 + 14 = 30 bytes. The policy only points at this
  // buffer, so it must live until srtp_create returns.
  uint8_t key[KVD_SRTP_KEY_LEN + KVD_SRTP_SALT_LEN];
  memcpy(key, p.key, KVD_SRTP_KEY_LEN);
  memcpy(key + KVD_SRTP_KEY_LEN, p.salt, KVD_SRTP_SALT_LEN);
  policy.key = key;
  policy.window_size = 128;
  const srtp_err_status_t st = srtp_create(&out.ctx, &policy);
  memset(key, 0, sizeof key);
  if (st != srtp_err_status_ok) {
    printk("srtpSet(): srtp_create failed. stat = %d\n", static_cast<int>(st));
    out.ctx = nullptr;
    return static_cast<int>(st);
  }
  out.valid = true;
  return 0;
}

void CleanLocked(int s) {
  Free(gStreams[s].ingress);
  Free(gStreams[s].egress);
}

// libsrtp starts with the first stream that enables SRTP, and stops with
// the driver.
bool gStarted = false;

// Runs srtp_init once; a failed start leaves gStarted false, so the next srtpSet with SRTP enabled
// tries again.
int StartLocked() {
  if (gStarted) return 0;
  const srtp_err_status_t st = srtp_init();
  if (st != srtp_err_status_ok) {
    printk("srtpSet(): srtp_init failed. stat = %d\n", static_cast<int>(st));
    return static_cast<int>(st);
  }
  gStarted = true;
  return 0;
}

}  // namespace

int srtpInit() {
  std::lock_guard<std::mutex> lock(gLock);
  for (int s = 0; s < kStreams; ++s) {
    CleanLocked(s);
    memset(&gStreams[s].parms, 0, sizeof gStreams[s].parms);
  }
  return 0;
}

void srtpShutdown() {
  // srtpInit takes and releases gLock itself, so it must run before the lock below. It also frees
  // the sessions while libsrtp is still up.
  srtpInit();
  std::lock_guard<std::mutex> lock(gLock);
  if (gStarted) srtp_shutdown();
  gStarted = false;
}

void srtpClean(int s) {
  if (!StreamOk(s)) return;
  std::lock_guard<std::mutex> lock(gLock);
  CleanLocked(s);
}

int srtpSet(int s, const void* parms) {
  if (!StreamOk(s) || parms == nullptr) return -1;
  std::lock_guard<std::mutex> lock(gLock);
  CleanLocked(s);
  StreamSrtp& st = gStreams[s];
  // The parameters are stored before setup can fail. With enable set and no valid session,
  // srtpIngress and srtpEgress return -1 instead of passing the packet through unprotected.
  memcpy(&st.parms, parms, sizeof st.parms);
  if (st.parms.enable == 0) return 0;
  printk("srtp: ingress cipher=%d auth=%d, egress cipher=%d auth=%d\n", static_cast<int>(st.parms.ingress.cipher),
         static_cast<int>(st.parms.ingress.auth), static_cast<int>(st.parms.egress.cipher),
         static_cast<int>(st.parms.egress.auth));
  int rc = StartLocked();
  if (rc != 0) return rc;
  rc = SetUp(st.ingress, st.parms.ingress, true);
  if (rc == 0) rc = SetUp(st.egress, st.parms.egress, false);
  return rc;
}

int srtpIngress(int s, void* data, int* length, int room) {
  if (!StreamOk(s)) return 0;
  std::lock_guard<std::mutex> lock(gLock);
  StreamSrtp& st = gStreams[s];
  if (st.parms.enable == 0) return 0;
  if (!st.ingress.valid) return -1;
  uint32_t trailer = 0;
  if (srtp_get_protect_trailer_length(st.ingress.ctx, 0, 0, &trailer) != srtp_err_status_ok) return -1;
  // srtp_protect writes the tag behind the payload, so the space is checked first. With a 4-byte
  // trailer and a room of 1500, a length of 1496 passes and 1497 is refused; below 12 there is no
  // full RTP header.
  if (*length < 12 || *length > room - static_cast<int>(trailer)) {
    printk("srtpIngress: no room for the tag (%d of %d bytes)\n", *length, room);
    return -1;
  }
  const srtp_err_status_t rc = srtp_protect(st.ingress.ctx, data, length);
  if (rc != srtp_err_status_ok) {
    printk("srtpIngress: srtp_protect failed. code = %d\n", static_cast<int>(rc));
    return static_cast<int>(rc);
  }
  return 0;
}

namespace {
int EgressLocked(StreamSrtp& st, void* data, int* length) {
  if (!st.egress.valid) return -1;
  const srtp_err_status_t rc = srtp_unprotect(st.egress.ctx, data, length);
  return static_cast<int>(rc);
}
}  // namespace

// Does not look at the enable flag: without a valid session the result is -1, where srtpEgress
// returns 0 for a stream with SRTP off.
int srtpEgressRaw(int s, void* data, int* length) {
  if (!StreamOk(s)) return -1;
  std::lock_guard<std::mutex> lock(gLock);
  return EgressLocked(gStreams[s], data, length);
}

int srtpEgress(int s, void* data, int* length, int rtcp) {
  if (!StreamOk(s)) return 0;
  std::lock_guard<std::mutex> lock(gLock);
  StreamSrtp& st = gStreams[s];
  if (st.parms.enable == 0) return 0;
  if (rtcp != 0) return -1;
  const int rc = EgressLocked(st, data, length);
  if (rc != 0) printk("srtpEgress: srtp_unprotect failed. code = %d\n", rc);
  return rc;
}

KVD_SRTP_OPS srtpGlueOps() {
  return KVD_SRTP_OPS{
      .srtpReset = [] { srtpInit(); },
      .srtpShutdown = srtpShutdown,
      .srtpSet = srtpSet,
      .srtpClear = srtpClean,
      .srtpIngress = srtpIngress,
      .srtpEgress = srtpEgress,
      .srtpEgressRaw = srtpEgressRaw,
  };
}

}  // namespace kvd

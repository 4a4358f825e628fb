// Media protection inside the driver: two libsrtp2 sessions per stream, set
// up from the stream record's SRTP parameters. Packets towards the network
// are protected, packets from it unprotected; RTCP is never protected.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/kvdprop/kvd_srtp_ops.h"

namespace kvd {

#define KVD_SRTP_CIPHER_AES_CM_128 1
// The record's authentication 2 is served as HMAC-SHA1 with a 4-byte tag.
#define KVD_SRTP_AUTH_HMAC_SHA1_32 2
#define KVD_SRTP_KEY_LEN 16
#define KVD_SRTP_SALT_LEN 14

struct KVD_SRTP_POLICY {
  uint32_t cipher;
  uint32_t auth;
  uint8_t key[KVD_SRTP_KEY_LEN];
  uint8_t spare1;
  uint8_t salt[KVD_SRTP_SALT_LEN];
  uint8_t spare2;
};
static_assert(sizeof(KVD_SRTP_POLICY) == 40 && offsetof(KVD_SRTP_POLICY, salt) == 25);

struct KVD_SRTP_PARMS {
  uint8_t enable;
  uint8_t spare[3];
  KVD_SRTP_POLICY ingress;  // protect: towards the network
  KVD_SRTP_POLICY egress;   // unprotect: from the network
};
static_assert(sizeof(KVD_SRTP_PARMS) == 84 && offsetof(KVD_SRTP_PARMS, egress) == 44);

int srtpInit();
// Every session freed and libsrtp stopped (the driver's end).
void srtpShutdown();
int srtpSet(int stream, const void* parms);
void srtpClean(int stream);
// 0 when off or protected (*length grows by the tag); -1 when the buffer
// of `room` bytes cannot take the tag, or the session is not valid.
int srtpIngress(int stream, void* data, int* length, int room);
// rtcp: the packet is RTCP, refused (-1) while SRTP is on.
int srtpEgress(int stream, void* data, int* length, int rtcp);
int srtpEgressRaw(int stream, void* data, int* length);
// The glue's entries for the driver's table.
KVD_SRTP_OPS srtpGlueOps();

}  // namespace kvd

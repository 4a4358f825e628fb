// A session with a scheduler that keeps its events, and helpers to build
// the packets a peer would send.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/em_rtp.h"

namespace rtp_testing {

// The event pointer comes from the library and is released by Drop, while the time is a copy, so
// it outlives the callback's argument.
struct Scheduled {
  RtpTimerEvent* event;
  RtpTime time;
};

// The function-local static gives every file that includes this header the same list. It outlives
// a test, so SetUp has to empty it.
inline std::vector<Scheduled>& Events() {
  static std::vector<Scheduled> events;
  return events;
}

// Nothing fires by itself: an event waits in the list until a test inspects it or hands it to
// EmRTPExecute.
inline uint32_t KeepEvent(RtpSession*, RtpTimerEvent* event, const RtpTime* time, const EmRTPServices*) {
  Events().push_back({event, *time});
  return 0;
}

struct Update {
  RtpMemberId id;
  uint32_t code;
};

inline std::vector<Update>& Updates() {
  static std::vector<Update> updates;
  return updates;
}

// The time-of-day slot of the stack's user services, on a clock the test sets.
inline EmSystemTime& Clock() {
  static EmSystemTime t{1000, 0};
  return t;
}
// Time stands still between calls to SetClock, so a test can cross minutes of silence at once.
inline int ReadClock(EmSystemTime* t) {
  *t = Clock();
  return 0;
}
inline void SetClock(uint32_t seconds, uint32_t milliseconds) { Clock() = {seconds, milliseconds}; }

inline void RecordUpdate(RtpSession*, RtpMemberId id, uint32_t code, void*) { Updates().push_back({id, code}); }

struct Collision {
  RtpMemberId existing, created;
  uint32_t code;
};
inline std::vector<Collision>& Collisions() {
  static std::vector<Collision> c;
  return c;
}
inline void RecordCollision(RtpSession*, RtpMemberId a, RtpMemberId b, uint32_t code) {
  Collisions().push_back({a, b, code});
}

// Lays the octets out as an IPv4 sockaddr: family in host order, then port and address with the
// high octet first. Port 5004 becomes 0x13, 0x8C and host 0x7F000003 becomes 127, 0, 0, 3.
inline RtpSockaddr Ipv4(uint32_t host, uint16_t port) {
  RtpSockaddr a{};
  uint16_t family = 2;
  std::memcpy(a.octets, &family, 2);
  a.octets[2] = static_cast<uint8_t>(port >> 8);
  a.octets[3] = static_cast<uint8_t>(port);
  a.octets[4] = static_cast<uint8_t>(host >> 24);
  a.octets[5] = static_cast<uint8_t>(host >> 16);
  a.octets[6] = static_cast<uint8_t>(host >> 8);
  a.octets[7] = static_cast<uint8_t>(host);
  return a;
}

inline void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(static_cast<uint8_t>(x >> s));
}

// An RTP packet on the wire.
inline std::vector<uint8_t> RtpPacket(uint32_t ssrc, uint16_t seq, uint32_t ts, uint8_t pt = 0,
                                      std::vector<uint32_t> csrcs = {}, size_t payload = 160) {
  std::vector<uint8_t> p;
  // Version 2 sits in the top two bits and the CSRC count in the low four, so two contributors
  // give 0x82 and more than 15 would spill into other flags.
  p.push_back(static_cast<uint8_t>(0x80 | csrcs.size()));
  p.push_back(pt);
  p.push_back(static_cast<uint8_t>(seq >> 8));
  p.push_back(static_cast<uint8_t>(seq));
  Put32(&p, ts);
  Put32(&p, ssrc);
  for (uint32_t c : csrcs) Put32(&p, c);
  p.resize(p.size() + payload, 0xD5);
  return p;
}

// An SDES packet with one chunk per {ssrc, cname}.
inline std::vector<uint8_t> Sdes(const std::vector<std::pair<uint32_t, std::string>>& chunks) {
  std::vector<uint8_t> p = {static_cast<uint8_t>(0x80 | chunks.size()), 202, 0, 0};
  for (const auto& [ssrc, cname] : chunks) {
    Put32(&p, ssrc);
    p.push_back(1);
    p.push_back(static_cast<uint8_t>(cname.size()));
    p.insert(p.end(), cname.begin(), cname.end());
    size_t used = 2 + cname.size();
    // Adds one to four zeros, never none, because the item list needs a terminating zero. A
    // 9-octet name uses 11 and gets one; a 6-octet name uses 8 and gets four.
    p.resize(p.size() + (4 - used % 4), 0);
  }
  // RTCP lengths count 32-bit words less one: a single chunk with a 9-octet name takes 20 octets,
  // so the field holds 4.
  uint16_t words = static_cast<uint16_t>(p.size() / 4 - 1);
  p[2] = static_cast<uint8_t>(words >> 8);
  p[3] = static_cast<uint8_t>(words);
  return p;
}

inline std::vector<uint8_t> Rr(uint32_t ssrc) {
  std::vector<uint8_t> p = {0x80, 201, 0, 1};
  Put32(&p, ssrc);
  return p;
}

inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class RtpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static const EmRTPServices services{KeepEvent};
    EmUserServices user{};
    user.FnGetSystemTime = ReadClock;
    ASSERT_EQ(EmSetUserServices(&user), 0u);
    SetClock(1000, 0);
    ASSERT_EQ(EmRTPSetUserServices(&services), 0u);
    // Events left over from an earlier run are freed before the lists start empty.
    Drop();
    Updates().clear();
    Collisions().clear();
    uint32_t size = 0;
    EmRTPGetRTPContextSize(&size);
    // The session lives inside this zeroed buffer, so memory_ must not be resized while s_ is in
    // use.
    memory_.assign(size, 0);
    s_ = reinterpret_cast<RtpSession*>(memory_.data());
    ASSERT_EQ(EmRTPInitContext(s_, 0), 0u);
    EmRTPSetUpdateMemberCallBack(s_, RecordUpdate);
    EmRTPSetCollidedMemberCallBack(s_, RecordCollision);
  }
  void TearDown() override {
    Drop();
    EmRTPDestroyContext(s_);
  }
  // The text is freed before the event that points to it. A test that passes an event to
  // EmRTPExecute takes it off the list first, so it is not freed here.
  static void Drop() {
    for (auto& e : Events()) {
      free(e.event->text);
      free(e.event);
    }
    Events().clear();
  }

  // The packet is taken by value, so the library works on a copy and a test can send the same
  // bytes again.
  uint32_t Receive(std::vector<uint8_t> p, bool rtcp, RtpSockaddr from = Ipv4(0x7F000003, 5004), bool own = true) {
    return EmRTPPacketReceived(s_, p.data(), static_cast<uint32_t>(p.size()), from, 16, rtcp, own);
  }
  // len goes in as the capacity and comes back as the length written. The 160 octets of payload
  // are only counted, not appended.
  uint32_t Header(std::vector<uint8_t>* out, uint32_t increment = 160) {
    out->assign(64, 0);
    uint32_t len = 64;
    uint32_t r = EmRTPBuildRTPHeader(s_, increment, 0, 0, 0, 160, out->data(), &len);
    out->resize(len);
    return r;
  }
  uint32_t Own() {
    uint32_t ssrc = 0;
    EmRTPMemberInfoGetSSRC(s_, 0, &ssrc);
    return ssrc;
  }
  // Id 0 is the local member, so a missing SSRC is reported as UINT32_MAX instead.
  RtpMemberId MemberOf(uint32_t ssrc) {
    RtpMemberIterator it;
    EmRTPSessionGetMemberList(s_, &it);
    RtpMemberId id = 0;
    for (uint32_t r = EmRTPCurrentMember(s_, &it, &id); r == 0; r = EmRTPNextMember(s_, &it, &id)) {
      uint32_t x = 0;
      EmRTPMemberInfoGetSSRC(s_, id, &x);
      if (x == ssrc) return id;
    }
    return UINT32_MAX;
  }

  std::vector<uint8_t> memory_;
  RtpSession* s_ = nullptr;
};

}  // namespace rtp_testing

// libFuzzer target: received datagrams through one RTP session. The input
// is a run of datagrams, each after its 16-bit big-endian length; each
// goes to the session as RTP (or, with FUZZ_RTCP, as an RTCP compound
// through the session and the packet views), so member state carries from
// one datagram to the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/rtp/em_rtp.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// Each input gets a fresh session that is initialised, started, fed its datagrams in order,
// stopped and destroyed. Before the session receives a datagram, the packet views parse a copy of
// it. Events the session hands to its timer hook are not fired here: they collect in this list and
// are freed once the session is gone. The clock hook gives the same time at every call, so no
// result depends on the real time.
std::vector<RtpTimerEvent*> g_events;

uint32_t KeepEvent(RtpSession*, RtpTimerEvent* event, const RtpTime*, const EmRTPServices*) {
  g_events.push_back(event);
  return 0;
}

int FixedTime(EmSystemTime* t) {
  *t = EmSystemTime{1000, 0};
  return 0;
}

void FreeEvents() {
  for (RtpTimerEvent* e : g_events) {
    free(e->text);
    free(e);
  }
  g_events.clear();
}

std::string Framed(const std::vector<std::vector<uint8_t>>& datagrams) {
  std::string out;
  for (const auto& d : datagrams) {
    // High byte first, matching how the target reads it back: the 172-byte packet from Rtp(0xBEEF,
    // 1, 0) is preceded by 00 AC.
    out.push_back(static_cast<char>(d.size() >> 8));
    out.push_back(static_cast<char>(d.size()));
    out.append(d.begin(), d.end());
  }
  return out;
}

std::vector<uint8_t> Rtp(uint32_t ssrc, uint16_t seq, uint8_t csrcs) {
  // 0x80 is RTP version 2 and the low four bits hold the CSRC count, so csrcs has to stay below 16
  // or it would spill into the flag bits.
  std::vector<uint8_t> p = {static_cast<uint8_t>(0x80 | csrcs), 0, static_cast<uint8_t>(seq >> 8),
                            static_cast<uint8_t>(seq), 0, 0, 0, 160};
  for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(ssrc >> s));
  for (uint8_t i = 0; i < csrcs; ++i) p.insert(p.end(), {0, 0, 0x10, i});
  p.resize(p.size() + 160, 0xD5);
  return p;
}

// An RR, an SDES with a CNAME and a BYE with a reason.
std::vector<uint8_t> Compound(uint32_t ssrc) {
  // RTCP lengths count 32-bit words minus one. This report is 8 words (header, sender, source and
  // a 20-byte rest), hence 7; the SDES is 16 bytes, hence 3, and the BYE 12 bytes, hence 2.
  // Changing a body means changing its length too.
  std::vector<uint8_t> p = {0x81, 201, 0, 7};
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(v >> s));
  };
  put32(ssrc);
  put32(0x1234);
  p.insert(p.end(), {0x10, 0, 0, 3, 0, 0, 0x01, 0x05, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0});
  p.insert(p.end(), {0x81, 202, 0, 3});
  put32(ssrc);
  p.insert(p.end(), {1, 5, 'a', '@', 'b', '.', 'c', 0});
  p.insert(p.end(), {0x81, 203, 0, 2});
  put32(ssrc);
  p.insert(p.end(), {3, 'b', 'y', 'e'});
  return p;
}

#ifdef FUZZ_RTCP
constexpr bool kRtcp = true;
#else
constexpr bool kRtcp = false;
#endif

// Taken by value, so nothing done through the views can alter the bytes the session receives
// afterwards.
void Views(std::vector<uint8_t> p) {
  const auto n = static_cast<uint32_t>(p.size());
  if (!kRtcp) {
    RtpPacketView v;
    if (EmRTPGetRTPPacket(&v, p.data(), n) != 0) return;
    uint32_t csrc = 0;
    for (uint32_t i = 0; EmRTPPacketGetCSRC(&v, i, &csrc) == 0; ++i) {
    }
    return;
  }
  uint8_t* packets[EM_RTP_MAX_COMPOUND];
  const int32_t count = EmRTPSplitCompoundRTCP(p.data(), packets, EM_RTP_MAX_COMPOUND, n);
  for (int32_t k = 0; k < count; ++k) {
    RtcpPacketView v;
    // The bytes left run to the end of the whole compound, not of this packet: in the 60-byte seed
    // the SDES starts at 32 and gets 28, although it is 16 long.
    const auto left = static_cast<uint32_t>(p.data() + n - packets[k]);
    if (EmRTPGetRTCPPacket(&v, packets[k], left) != 0) continue;
    RtpReportBlock block;
    for (uint32_t i = 0; i < 32 && EmRTPGetReportBlock(&block, &v, i) == 0 && block.ssrc != 0; ++i) {
    }
    uint32_t ssrc = 0;
    for (uint32_t i = 0; EmRTPGetByeBlock(&v, i, &ssrc) == 0; ++i) {
    }
    SdesItemIterator it;
    if (EmRTPInitSDESItemIter(&it, &v) != 0) continue;
    // The iterator is both input and output, so it advances in place; the cap ends the walk even
    // if the items do not.
    for (int i = 0; i < 512 && EmRTPGetNextItem(&it, &it) == 0; ++i) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Static because the library is given its address, which has to outlive this function.
  static const EmRTPServices services{KeepEvent};
  EmUserServices user{};
  user.FnGetSystemTime = FixedTime;
  EmSetUserServices(&user);
  EmRTPSetUserServices(&services);
  if (kRtcp) {
    WriteSeedsInto(*argc, *argv, {Framed({Compound(0xBEEF), Compound(0xCAFE)})});
  } else {
    WriteSeedsInto(*argc, *argv, {Framed({Rtp(0xBEEF, 1, 0), Rtp(0xBEEF, 2, 2), Rtp(0xCAFE, 65535, 1)})});
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t context = 0;
  EmRTPGetRTPContextSize(&context);
  // The session lives inside this caller-owned buffer, so the vector must not be resized or
  // released before the context is destroyed.
  std::vector<uint8_t> memory(context, 0);
  auto* s = reinterpret_cast<RtpSession*>(memory.data());
  if (EmRTPInitContext(s, 0) != 0) return 0;
  EmRTPStartSession(s);
  RtpSockaddr from{};
  const uint16_t family = 2;
  std::memcpy(from.octets, &family, 2);
  // Port and address are in network order: 0x138C is 5004, and the octets left at zero complete
  // 127.0.0.3.
  from.octets[2] = 0x13, from.octets[3] = 0x8C, from.octets[4] = 127, from.octets[7] = 3;
  size_t at = 0;
  while (at + 2 <= size) {
    // A length beyond the input is cut to what is left: 00 05 AA BB gives a 2-byte datagram. The
    // loop condition keeps the subtraction from wrapping.
    const size_t n = std::min<size_t>(static_cast<size_t>(data[at] << 8 | data[at + 1]), size - at - 2);
    std::vector<uint8_t> datagram(data + at + 2, data + at + 2 + n);
    at += 2 + n;
    Views(datagram);
    EmRTPPacketReceived(s, datagram.data(), static_cast<uint32_t>(datagram.size()), from, 16, kRtcp ? 1 : 0, 1);
  }
  EmRTPStopSession(s, "fuzz");
  EmRTPDestroyContext(s);
  FreeEvents();
  return 0;
}

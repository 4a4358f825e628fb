// An independent check of what two handsets carried: speech alignment and
// SNR between a played and a recorded file, and the SRTP-style media
// ciphers recomputed from the key material over OpenSSL's AES.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace media_check {

using Block = std::array<uint8_t, 16>;

// ---- Ciphers.
// The session key and salt of RFC 3711 section 4.3 (key derivation rate 0):
// the AES-128 pseudo-random function of the master key over the label's
// block; the salt is 14 octets (the last two of the result are zero).
struct SessionKeys {
  Block key{};
  Block salt{};  // octets 14 and 15 zero
};
bool DeriveSessionKeys(const uint8_t masterKey[16], const uint8_t masterSalt[14], SessionKeys* out);
// AES-128 in counter mode from the IV of RFC 3711 section 4.1.1: salt
// exclusive-or SSRC × 2^64 exclusive-or index × 2^16.
bool AesCtr(const SessionKeys& keys, uint32_t ssrc, uint64_t index, uint8_t* data, size_t n);
// One AES-128 block, for the tests' known answers.
bool AesBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
// The stream cipher of the system's own: an RC4 key schedule, then a
// per-packet keystream from the sequence number and the rollover count's
// low octet.
struct ZrcState {
  std::array<uint8_t, 256> s{};
};
ZrcState ZrcInit(const uint8_t* key, size_t n);
void Zrc(const ZrcState& z, uint16_t seq, uint32_t roc, uint8_t* data, size_t n);

// ---- Captures.
struct Datagram {
  uint32_t src = 0, dst = 0;  // host order
  uint16_t sport = 0, dport = 0;
  std::vector<uint8_t> payload;
  double time = 0;
};
// The UDP datagrams of a classic pcap file (Ethernet, raw IPv4, Linux
// cooked or BSD loopback frames); false with a reason.
bool ReadPcap(const std::string& bytes, std::vector<Datagram>* out, std::string* err);
// "A.B.C.D:PORT" (port 0: any).
bool ParseEndpoint(const std::string& text, uint32_t* ip, uint16_t* port);

struct RtpPacket {
  uint8_t payloadType = 0;
  uint16_t seq = 0;
  uint32_t ts = 0, ssrc = 0;
  uint64_t index = 0;  // rollover count × 65536 + sequence number
  size_t headerLength = 0;
  std::vector<uint8_t> payload;
  double time = 0;
};
// The RTP packets of datagrams, each's index from the rollover counted
// from the first; RTCP and other datagrams left out.
std::vector<RtpPacket> RtpStream(const std::vector<Datagram>& datagrams);

// ---- Codecs (the reference libraries).
enum class Codec { kG711u, kG711a, kG729a, kG729ab, kG726_32, kUnknown };
Codec CodecByName(const std::string& name);
const char* CodecName(Codec c);
// Payloads in order to 8 kHz PCM; a fresh decoder.
std::vector<int16_t> Decode(Codec c, const std::vector<std::vector<uint8_t>>& payloads);
// The pitch parity bit of a 10-octet G.729 frame holds.
bool G729ParityOk(const uint8_t* frame);
// PCM to 20 ms payloads as a sender packs them (G.729: two frames each;
// under Annex B the frames not sent left out).
std::vector<std::vector<uint8_t>> Encode(Codec c, const std::vector<int16_t>& pcm);
// A payload decodes (on its own) to speech-like PCM: quiet, or smooth (its
// first difference well below its own energy), where ciphertext decodes to
// full-band noise; G.729 frames whose pitch parity holds. `before`, the stream's previous payloads, settles an
// adaptive decoder first.
bool LooksLikeSpeech(Codec c, const std::vector<uint8_t>& payload, const std::vector<uint8_t>& before = {});
// PCM through the codec's encoder and decoder, as a sender and a receiver would.
std::vector<int16_t> Reference(Codec c, const std::vector<int16_t>& pcm);
// The samples a payload of N octets decodes to.
size_t DecodedLength(Codec c, size_t n);
// PCM decoded from a stream's payloads (Decode), each packet's samples put
// at its RTP timestamp from the first one's; gaps silent.
std::vector<int16_t> OnTimeline(Codec c, const std::vector<RtpPacket>& stream, const std::vector<int16_t>& pcm);

// ---- Speech.
struct Window {
  double from = 0;  // seconds into the sent file
  int lag = 0;      // samples the recording trails by
  double corr = 0, snr = 0;
};
struct SpeechResult {
  std::vector<Window> windows;
  Window best;
};
// Quarter-second windows of `sent`, each aligned on its own by
// cross-correlation, the recording trailing by -maxLag to maxLag samples
// (a coarse search on decimated signals, refined at the full rate);
// windows below -50 dBFS skipped.
SpeechResult AlignSpeech(const std::vector<int16_t>& sent, const std::vector<int16_t>& got, int maxLag);
// The RMS level in dB full scale of samples [from, to).
double RmsDbfs(const std::vector<int16_t>& pcm, size_t from, size_t to);

struct Floor {
  std::string metric;  // snr or corr
  double value = 0;
};
// The floors file: "codec<TAB>metric<TAB>value" lines, # comments.
std::map<std::string, Floor> ReadFloors(const std::string& text);

}  // namespace media_check

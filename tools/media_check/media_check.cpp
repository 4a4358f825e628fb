#include "tools/media_check/media_check.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}
#include <spandsp.h>

namespace media_check {

// ---- Ciphers -----------------------------------------------------------------

bool AesBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int n = 0;
  return ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 && EVP_EncryptUpdate(ctx.get(), out, &n, in, 16) == 1 &&
         n == 16;
}

namespace {

// x = (label || r) exclusive-or the master salt, times 2^16: the label at
// octet 7, r (zero at rate 0) in octets 8 to 13.
bool Prf(const uint8_t masterKey[16], const uint8_t masterSalt[14], uint8_t label, uint8_t out[16]) {
  uint8_t x[16] = {};
  std::memcpy(x, masterSalt, 14);
  x[7] ^= label;
  return AesBlock(masterKey, x, out);
}

constexpr uint8_t kLabelEncryption = 0;
constexpr uint8_t kLabelSalt = 2;

}  // namespace

bool DeriveSessionKeys(const uint8_t masterKey[16], const uint8_t masterSalt[14], SessionKeys* out) {
  if (!Prf(masterKey, masterSalt, kLabelEncryption, out->key.data())) return false;
  if (!Prf(masterKey, masterSalt, kLabelSalt, out->salt.data())) return false;
  out->salt[14] = out->salt[15] = 0;
  return true;
}

bool AesCtr(const SessionKeys& keys, uint32_t ssrc, uint64_t index, uint8_t* data, size_t n) {
  Block iv = keys.salt;
  for (int i = 0; i < 4; ++i) iv[4 + i] ^= static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  for (int i = 0; i < 6; ++i) iv[8 + i] ^= static_cast<uint8_t>(index >> (40 - 8 * i));
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, keys.key.data(), iv.data()) != 1) return false;
  std::vector<uint8_t> out(n + 16);
  if (n > 0 && EVP_EncryptUpdate(ctx.get(), out.data(), &len, data, static_cast<int>(n)) != 1) return false;
  std::memcpy(data, out.data(), n);
  return true;
}

ZrcState ZrcInit(const uint8_t* key, size_t n) {
  ZrcState z;
  for (int i = 0; i < 256; ++i) z.s[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  if (n == 0) return z;
  uint8_t j = 0;
  for (size_t i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + z.s[i] + key[i % n]);
    std::swap(z.s[i], z.s[j]);
  }
  return z;
}

void Zrc(const ZrcState& z, uint16_t seq, uint32_t roc, uint8_t* data, size_t n) {
  const auto& s = z.s;
  const auto lo = static_cast<uint8_t>(seq & 0xFF), hi = static_cast<uint8_t>(seq >> 8);
  uint8_t x = static_cast<uint8_t>(lo ^ s[hi]);
  const uint8_t k = s[roc & 0xFF];
  uint8_t y = static_cast<uint8_t>((s[x] ^ hi) + s[static_cast<uint8_t>(x + 1)]);
  x = static_cast<uint8_t>(x + 2);
  for (size_t i = 0; i < n; ++i) {
    x = static_cast<uint8_t>(x + i);
    y = static_cast<uint8_t>(y + s[x] + k);
    data[i] ^= s[static_cast<uint8_t>(s[x] + s[y])];
  }
}

// ---- Captures ----------------------------------------------------------------

namespace {

uint32_t Get32(const std::string& b, size_t at, bool swap) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return swap ? __builtin_bswap32(v) : v;
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool ReadPcap(const std::string& b, std::vector<Datagram>* out, std::string* err) {
  if (b.size() < 24) {
    *err = "not a pcap file";
    return false;
  }
  const uint32_t magic = Get32(b, 0, false);
  bool swap = false;
  double unit = 1e-6;
  if (magic == 0xa1b2c3d4 || magic == 0xa1b23c4d) {
    unit = magic == 0xa1b23c4d ? 1e-9 : 1e-6;
  } else if (magic == 0xd4c3b2a1 || magic == 0x4d3cb2a1) {
    swap = true;
    unit = magic == 0x4d3cb2a1 ? 1e-9 : 1e-6;
  } else {
    *err = "not a classic pcap file (pcapng? capture with dumpcap -P)";
    return false;
  }
  const uint32_t link = Get32(b, 20, swap);
  size_t skip;
  switch (link) {
    case 0: skip = 4; break;     // BSD loopback
    case 1: skip = 14; break;    // Ethernet
    case 101: case 228: skip = 0; break;  // raw IPv4
    case 113: skip = 16; break;  // Linux cooked
    default:
      *err = "link type " + std::to_string(link) + " not read";
      return false;
  }
  for (size_t at = 24; at + 16 <= b.size();) {
    const double t = Get32(b, at, swap) + Get32(b, at + 4, swap) * unit;
    const uint32_t caplen = Get32(b, at + 8, swap);
    at += 16;
    if (at + caplen > b.size()) break;
    const auto* f = reinterpret_cast<const uint8_t*>(b.data() + at);
    at += caplen;
    if (caplen < skip + 20) continue;
    const uint8_t* ip = f + skip;
    const size_t left = caplen - skip;
    if ((ip[0] >> 4) != 4 || ip[9] != 17) continue;
    const size_t ihl = (ip[0] & 0x0F) * 4u;
    const size_t total = std::min<size_t>(Be16(ip + 2), left);
    if (ihl < 20 || total < ihl + 8) continue;
    if ((Be16(ip + 6) & 0x3FFF) != 0) continue;  // fragments
    const uint8_t* udp = ip + ihl;
    const size_t udpLen = std::min<size_t>(Be16(udp + 4), total - ihl);
    if (udpLen < 8) continue;
    Datagram d;
    d.src = Be32(ip + 12);
    d.dst = Be32(ip + 16);
    d.sport = Be16(udp);
    d.dport = Be16(udp + 2);
    d.payload.assign(udp + 8, udp + udpLen);
    d.time = t;
    out->push_back(std::move(d));
  }
  return true;
}

bool ParseEndpoint(const std::string& text, uint32_t* ip, uint16_t* port) {
  const size_t colon = text.rfind(':');
  in_addr a{};
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &a) != 1) return false;
  *ip = ntohl(a.s_addr);
  *port = 0;
  if (colon == std::string::npos) return true;
  char* end = nullptr;
  const unsigned long p = std::strtoul(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || p > 65535) return false;
  *port = static_cast<uint16_t>(p);
  return true;
}

std::vector<RtpPacket> RtpStream(const std::vector<Datagram>& datagrams) {
  std::vector<RtpPacket> out;
  uint32_t roc = 0;
  bool first = true;
  uint16_t last = 0;
  for (const Datagram& d : datagrams) {
    const auto& p = d.payload;
    if (p.size() < 12 || (p[0] >> 6) != 2) continue;
    const uint8_t pt = p[1] & 0x7F;
    if (pt >= 72 && pt <= 76) continue;  // RTCP
    size_t h = 12 + 4u * (p[0] & 0x0F);
    if ((p[0] & 0x10) && p.size() >= h + 4) h += 4 + 4u * Be16(&p[h + 2]);
    size_t end = p.size();
    if ((p[0] & 0x20) && end > h && p[end - 1] <= end - h) end -= p[end - 1];
    if (h > end) continue;
    RtpPacket r;
    r.payloadType = pt;
    r.seq = Be16(&p[2]);
    r.ts = Be32(&p[4]);
    r.ssrc = Be32(&p[8]);
    if (!first && r.seq < last && last - r.seq > 0x8000) ++roc;
    first = false;
    last = r.seq;
    r.index = uint64_t{roc} << 16 | r.seq;
    r.headerLength = h;
    r.payload.assign(p.begin() + static_cast<long>(h), p.begin() + static_cast<long>(end));
    r.time = d.time;
    out.push_back(std::move(r));
  }
  return out;
}

// ---- Codecs --------------------------------------------------------------------

namespace {

const char* const kCodecNames[] = {"g711u", "g711a", "g729a", "g729ab", "g726_32"};

constexpr int kG729Frame = 80;
constexpr int kG729FrameOctets = 10;
constexpr int kG729SidOctets = 2;
constexpr int kG726Rate = 32000;

}  // namespace

Codec CodecByName(const std::string& name) {
  for (size_t i = 0; i < std::size(kCodecNames); ++i)
    if (name == kCodecNames[i]) return static_cast<Codec>(i);
  return Codec::kUnknown;
}

const char* CodecName(Codec c) {
  const auto i = static_cast<size_t>(c);
  return i < std::size(kCodecNames) ? kCodecNames[i] : "unknown";
}

std::vector<int16_t> Decode(Codec c, const std::vector<std::vector<uint8_t>>& payloads) {
  std::vector<int16_t> pcm;
  switch (c) {
    case Codec::kG711u:
    case Codec::kG711a: {
      for (const auto& p : payloads)
        for (uint8_t b : p) pcm.push_back(c == Codec::kG711u ? ulaw_to_linear(b) : alaw_to_linear(b));
      break;
    }
    case Codec::kG726_32: {
      g726_state_t* s = g726_init(nullptr, kG726Rate, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
      for (const auto& p : payloads) {
        std::vector<int16_t> out(p.size() * 2);
        const int n = g726_decode(s, out.data(), p.data(), static_cast<int>(p.size()));
        pcm.insert(pcm.end(), out.begin(), out.begin() + std::max(n, 0));
      }
      g726_free(s);
      break;
    }
    case Codec::kG729a:
    case Codec::kG729ab: {
      bcg729DecoderChannelContextStruct* d = initBcg729DecoderChannel();
      int16_t frame[kG729Frame];
      for (const auto& p : payloads) {
        size_t at = 0;
        for (; at + kG729FrameOctets <= p.size(); at += kG729FrameOctets) {
          bcg729Decoder(d, p.data() + at, kG729FrameOctets, 0, 0, 0, frame);
          pcm.insert(pcm.end(), frame, frame + kG729Frame);
        }
        if (p.size() - at == kG729SidOctets) {
          bcg729Decoder(d, p.data() + at, kG729SidOctets, 0, 1, 0, frame);
          pcm.insert(pcm.end(), frame, frame + kG729Frame);
        }
      }
      closeBcg729DecoderChannel(d);
      break;
    }
    case Codec::kUnknown:
      break;
  }
  return pcm;
}

std::vector<std::vector<uint8_t>> Encode(Codec c, const std::vector<int16_t>& pcm) {
  constexpr size_t kPacket = 160;  // 20 ms
  std::vector<std::vector<uint8_t>> out;
  switch (c) {
    case Codec::kG711u:
    case Codec::kG711a:
      for (size_t at = 0; at + kPacket <= pcm.size(); at += kPacket) {
        std::vector<uint8_t> p;
        for (size_t i = at; i < at + kPacket; ++i) p.push_back(c == Codec::kG711u ? linear_to_ulaw(pcm[i]) : linear_to_alaw(pcm[i]));
        out.push_back(std::move(p));
      }
      break;
    case Codec::kG726_32: {
      g726_state_t* s = g726_init(nullptr, kG726Rate, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
      for (size_t at = 0; at + kPacket <= pcm.size(); at += kPacket) {
        std::vector<uint8_t> p(kPacket);
        const int n = g726_encode(s, p.data(), pcm.data() + at, static_cast<int>(kPacket));
        p.resize(static_cast<size_t>(std::max(n, 0)));
        out.push_back(std::move(p));
      }
      g726_free(s);
      break;
    }
    case Codec::kG729a:
    case Codec::kG729ab: {
      bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(c == Codec::kG729ab ? 1 : 0);
      for (size_t at = 0; at + kPacket <= pcm.size(); at += kPacket) {
        std::vector<uint8_t> p;
        for (size_t f = at; f < at + kPacket; f += kG729Frame) {
          uint8_t bits[kG729FrameOctets] = {};
          uint8_t n = 0;
          bcg729Encoder(e, pcm.data() + f, bits, &n);
          p.insert(p.end(), bits, bits + n);
        }
        if (!p.empty()) out.push_back(std::move(p));
      }
      closeBcg729EncoderChannel(e);
      break;
    }
    case Codec::kUnknown:
      break;
  }
  return out;
}

std::vector<int16_t> Reference(Codec c, const std::vector<int16_t>& pcm) {
  std::vector<std::vector<uint8_t>> payloads;
  switch (c) {
    case Codec::kG711u:
    case Codec::kG711a: {
      std::vector<uint8_t> p;
      for (int16_t v : pcm) p.push_back(c == Codec::kG711u ? linear_to_ulaw(v) : linear_to_alaw(v));
      payloads.push_back(p);
      break;
    }
    case Codec::kG726_32: {
      g726_state_t* s = g726_init(nullptr, kG726Rate, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
      std::vector<uint8_t> p(pcm.size());
      const int n = g726_encode(s, p.data(), pcm.data(), static_cast<int>(pcm.size()));
      p.resize(static_cast<size_t>(std::max(n, 0)));
      payloads.push_back(p);
      g726_free(s);
      break;
    }
    case Codec::kG729a:
    case Codec::kG729ab: {
      bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(c == Codec::kG729ab ? 1 : 0);
      for (size_t at = 0; at + kG729Frame <= pcm.size(); at += kG729Frame) {
        uint8_t bits[kG729FrameOctets] = {};
        uint8_t n = 0;
        bcg729Encoder(e, pcm.data() + at, bits, &n);
        payloads.emplace_back(bits, bits + n);
      }
      closeBcg729EncoderChannel(e);
      // A frame not sent under Annex B is heard as the comfort noise
      // going on: an empty payload decodes to nothing here, so keep time.
      std::vector<int16_t> out;
      bcg729DecoderChannelContextStruct* d = initBcg729DecoderChannel();
      int16_t frame[kG729Frame];
      for (const auto& p : payloads) {
        if (p.empty()) {
          bcg729Decoder(d, nullptr, 0, 1, 1, 0, frame);
        } else {
          bcg729Decoder(d, p.data(), static_cast<uint8_t>(p.size()), 0, p.size() == kG729SidOctets ? 1 : 0, 0,
                        frame);
        }
        out.insert(out.end(), frame, frame + kG729Frame);
      }
      closeBcg729DecoderChannel(d);
      return out;
    }
    case Codec::kUnknown:
      return {};
  }
  return Decode(c, payloads);
}

bool G729ParityOk(const uint8_t* frame) {
  // P1 is bits 18 to 25 of the frame, P0 bit 26; P0 is the complement of
  // the parity of P1's six most significant bits.
  auto bit = [frame](int i) { return (frame[i / 8] >> (7 - i % 8)) & 1; };
  int sum = 1;
  for (int i = 18; i < 24; ++i) sum += bit(i);
  return (sum & 1) == bit(26);
}

bool LooksLikeSpeech(Codec c, const std::vector<uint8_t>& payload, const std::vector<uint8_t>& before) {
  if (c == Codec::kG729a || c == Codec::kG729ab) {
    // The parameters decode to smooth PCM whatever they are: the pitch
    // parity of every voice frame tells instead.
    size_t frames = 0;
    for (size_t at = 0; at + kG729FrameOctets <= payload.size(); at += kG729FrameOctets, ++frames)
      if (!G729ParityOk(payload.data() + at)) return false;
    return frames > 0;
  }
  const size_t skip = Decode(c, {before}).size();
  const std::vector<int16_t> pcm = Decode(c, {before, payload});
  if (pcm.size() <= skip + 1) return false;
  double e = 0, d = 0;
  for (size_t i = skip + 1; i < pcm.size(); ++i) {
    e += static_cast<double>(pcm[i]) * pcm[i];
    const double diff = static_cast<double>(pcm[i]) - pcm[i - 1];
    d += diff * diff;
  }
  const double rms = std::sqrt(e / static_cast<double>(pcm.size() - skip));
  return rms < 64 || d < 0.5 * e;
}

// ---- Speech --------------------------------------------------------------------

namespace {

constexpr size_t kWindow = 2000;  // a quarter of a second at 8 kHz
constexpr double kRate = 8000;
constexpr int kStep = 8;           // the coarse search's decimation
constexpr int kCandidates = 4;     // coarse peaks refined at the full rate
constexpr double kQuiet = 100;     // RMS below which a window is not aligned (-50 dBFS)

// Mean of each kStep samples.
std::vector<double> Decimate(const std::vector<int16_t>& x) {
  std::vector<double> out(x.size() / kStep);
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (int k = 0; k < kStep; ++k) v += x[i * kStep + static_cast<size_t>(k)];
    out[i] = v / kStep;
  }
  return out;
}

// The normalised correlation of a[from, from+n) with b[from+lag, ...) and
// the SNR after the least-squares gain; false when out of range or quiet.
template <typename T>
bool Match(const std::vector<T>& a, const std::vector<T>& b, size_t from, size_t n, long lag, double* corr,
           double* snr) {
  const long start = static_cast<long>(from) + lag;
  if (start < 0 || static_cast<size_t>(start) + n > b.size() || from + n > a.size()) return false;
  double ss = 0, gg = 0, sg = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = a[from + i], y = b[static_cast<size_t>(start) + i];
    ss += x * x;
    gg += y * y;
    sg += x * y;
  }
  if (ss <= 0 || gg <= 0) return false;
  *corr = sg / std::sqrt(ss * gg);
  if (snr != nullptr) {
    const double k = sg / ss;
    const double noise = std::max(gg - 2 * k * sg + k * k * ss, 1e-9);
    *snr = 10 * std::log10(std::max(k * k * ss, 1e-9) / noise);
  }
  return true;
}

}  // namespace

SpeechResult AlignSpeech(const std::vector<int16_t>& sent, const std::vector<int16_t>& got, int maxLag) {
  SpeechResult r;
  r.best.snr = -100;
  r.best.corr = -1;
  const std::vector<double> s8 = Decimate(sent), g8 = Decimate(got);
  const size_t n8 = kWindow / kStep;
  const long coarse = maxLag / kStep;
  for (size_t from = 0; from + kWindow <= sent.size(); from += kWindow) {
    if (RmsDbfs(sent, from, from + kWindow) < 20 * std::log10(kQuiet / 32768.0)) continue;
    Window w;
    w.from = static_cast<double>(from) / kRate;
    w.corr = -1;
    w.snr = -100;
    // The best few coarse lags, each refined around.
    std::vector<std::pair<double, long>> peaks;
    for (long l = -coarse; l <= coarse; ++l) {
      double c;
      if (Match(s8, g8, from / kStep, n8, l, &c, nullptr)) peaks.emplace_back(c, l);
    }
    const size_t keep = std::min<size_t>(kCandidates, peaks.size());
    std::partial_sort(peaks.begin(), peaks.begin() + static_cast<long>(keep), peaks.end(),
                      [](const auto& x, const auto& y) { return x.first > y.first; });
    for (size_t p = 0; p < keep; ++p) {
      for (long l = peaks[p].second * kStep - kStep; l <= peaks[p].second * kStep + kStep; ++l) {
        if (l < -maxLag || l > maxLag) continue;
        double c, snr;
        if (Match(sent, got, from, kWindow, l, &c, &snr) && c > w.corr) {
          w.corr = c;
          w.snr = snr;
          w.lag = static_cast<int>(l);
        }
      }
    }
    r.windows.push_back(w);
    if (w.corr > r.best.corr) r.best = w;
  }
  return r;
}

double RmsDbfs(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  to = std::min(to, pcm.size());
  if (from >= to) return -200;
  double e = 0;
  for (size_t i = from; i < to; ++i) e += static_cast<double>(pcm[i]) * pcm[i];
  const double rms = std::sqrt(e / static_cast<double>(to - from));
  return rms <= 0 ? -200 : 20 * std::log10(rms / 32768.0);
}

std::map<std::string, Floor> ReadFloors(const std::string& text) {
  std::map<std::string, Floor> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string codec;
    Floor f;
    if (row >> codec >> f.metric >> f.value) out[codec] = f;
  }
  return out;
}

// The samples a payload of N octets decodes to.
size_t DecodedLength(Codec c, size_t n) {
  switch (c) {
    case Codec::kG711u:
    case Codec::kG711a:
      return n;
    case Codec::kG726_32:
      return 2 * n;
    case Codec::kG729a:
    case Codec::kG729ab:
      return n / 10 * 80 + (n % 10 == 2 ? 80 : 0);
    case Codec::kUnknown:
      break;
  }
  return 0;
}

// The decoded packets each at its RTP timestamp (8 kHz for these codecs)
// from the first one's, a gap the sender left (silence suppressed, a
// packet lost) silent, so that the stream keeps the time it was sent in.
std::vector<int16_t> OnTimeline(Codec c, const std::vector<RtpPacket>& stream, const std::vector<int16_t>& pcm) {
  constexpr uint32_t kMaxSpan = 8000 * 3600;
  std::vector<int16_t> out;
  size_t at = 0;
  for (const RtpPacket& p : stream) {
    const size_t n = std::min(DecodedLength(c, p.payload.size()), pcm.size() - at);
    const uint32_t offset = p.ts - stream.front().ts;
    if (offset < kMaxSpan) {
      if (out.size() < offset + n) out.resize(offset + n, 0);
      std::copy(pcm.begin() + static_cast<long>(at), pcm.begin() + static_cast<long>(at + n),
                out.begin() + static_cast<long>(offset));
    }
    at += n;
  }
  return out;
}

}  // namespace media_check

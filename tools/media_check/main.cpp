// media_check: speech, silence and media-cipher checks of a call's
// recordings and capture, independent of the handset's own code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dsp/audio_port.h"
#include "tools/media_check/media_check.h"

namespace {

using namespace media_check;

constexpr unsigned kRate = 8000;
constexpr int kExitFail = 1;
constexpr int kExitUsage = 2;
constexpr size_t kSettle = 25;  // payloads

int Usage() {
  std::fprintf(stderr,
               "usage: media_check speech SENT.wav GOT.wav [--codec NAME] [--floors FILE] [--max-lag SECONDS]\n"
               "       media_check silence GOT.wav FROM_S TO_S [--max-dbfs DB | --sent SENT.wav [--max-corr C]]\n"
               "       media_check srtp CAPTURE.pcap --from IP[:PORT] --to IP[:PORT] --cipher none|aes|zrc\n"
               "                   [--key HEX] [--salt HEX] [--codec NAME] [--out GOT.wav] [--since T] [--until T]\n"
               "       media_check reference SENT.wav OUT.wav --codec NAME\n");
  return kExitUsage;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

bool ReadPcm(const std::string& path, std::vector<int16_t>* pcm) {
  std::string bytes, err;
  plat::dsp::Wav wav;
  if (!ReadFile(path, &bytes) || !plat::dsp::ParseWav(bytes, &wav, &err)) {
    std::fprintf(stderr, "media_check: %s: %s\n", path.c_str(), err.empty() ? "unreadable" : err.c_str());
    return false;
  }
  *pcm = plat::dsp::ToMono(wav, kRate);
  return true;
}

bool WritePcm(const std::string& path, const std::vector<int16_t>& pcm) {
  std::ofstream out(path, std::ios::binary);
  out << plat::dsp::MakeWav(pcm, kRate);
  return static_cast<bool>(out);
}

bool ParseHex(const std::string& hex, std::vector<uint8_t>* out) {
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string two = hex.substr(i, 2);
    const unsigned long v = std::strtoul(two.c_str(), &end, 16);
    if (*end != '\0') return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Options after the positional arguments: --name value.
bool Options(int argc, char** argv, int first, std::map<std::string, std::string>* o) {
  for (int i = first; i < argc; i += 2) {
    if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) return false;
    (*o)[argv[i] + 2] = argv[i + 1];
  }
  return true;
}

int Speech(int argc, char** argv) {
  std::map<std::string, std::string> o;
  if (argc < 4 || !Options(argc, argv, 4, &o)) return Usage();
  std::vector<int16_t> sent, got;
  if (!ReadPcm(argv[2], &sent) || !ReadPcm(argv[3], &got)) return kExitUsage;
  const std::string codec = o.count("codec") ? o["codec"] : "g711u";
  std::string floors;
  const std::string floorsFile = o.count("floors") ? o["floors"] : MEDIA_CHECK_FLOORS;
  if (!ReadFile(floorsFile, &floors)) {
    std::fprintf(stderr, "media_check: no floors file %s\n", floorsFile.c_str());
    return kExitUsage;
  }
  const auto table = ReadFloors(floors);
  const auto f = table.find(codec);
  if (f == table.end()) {
    std::fprintf(stderr, "media_check: no floor for codec %s in %s\n", codec.c_str(), floorsFile.c_str());
    return kExitUsage;
  }
  const double maxLag = o.count("max-lag") ? std::atof(o["max-lag"].c_str()) : 2.0;
  const SpeechResult r = AlignSpeech(sent, got, static_cast<int>(maxLag * kRate));
  for (const Window& w : r.windows)
    std::printf("window from=%.2f lag=%d corr=%.4f snr=%.2f\n", w.from, w.lag, w.corr, w.snr);
  std::printf("best from=%.2f lag=%d corr=%.4f snr=%.2f\n", r.best.from, r.best.lag, r.best.corr, r.best.snr);
  const double value = f->second.metric == "corr" ? r.best.corr : r.best.snr;
  const bool pass = !r.windows.empty() && value >= f->second.value;
  std::printf("floor codec=%s metric=%s value=%.4f %s\n", codec.c_str(), f->second.metric.c_str(), f->second.value,
              pass ? "pass" : "fail");
  return pass ? 0 : kExitFail;
}

int Silence(int argc, char** argv) {
  std::map<std::string, std::string> o;
  if (argc < 5 || !Options(argc, argv, 5, &o)) return Usage();
  std::vector<int16_t> got, sent;
  if (!ReadPcm(argv[2], &got)) return kExitUsage;
  if (o.count("sent") && !ReadPcm(o["sent"], &sent)) return kExitUsage;
  const double from = std::atof(argv[3]), to = std::atof(argv[4]);
  const auto a = std::min(static_cast<size_t>(std::max(from, 0.0) * kRate), got.size());
  const auto b = std::min(static_cast<size_t>(std::max(to, 0.0) * kRate), got.size());
  if (a >= b) {
    std::fprintf(stderr, "media_check: the span %.2f to %.2f holds no samples\n", from, to);
    return kExitUsage;
  }
  // The loudest 20 ms frame of the span.
  double loudest = -200;
  for (size_t at = a; at < b; at += 160) loudest = std::max(loudest, RmsDbfs(got, at, std::min(at + 160, b)));
  bool pass;
  if (sent.empty()) {
    const double limit = o.count("max-dbfs") ? std::atof(o["max-dbfs"].c_str()) : -50.0;
    pass = loudest <= limit;
    std::printf("silence from=%.2f to=%.2f loudest_dbfs=%.1f max_dbfs=%.1f %s\n", from, to, loudest, limit,
                pass ? "pass" : "fail");
  } else {
    // No window of the span matches any part of the sent file.
    const std::vector<int16_t> span(got.begin() + static_cast<long>(a), got.begin() + static_cast<long>(b));
    const SpeechResult r = AlignSpeech(span, sent, static_cast<int>(sent.size() + span.size()));
    const double limit = o.count("max-corr") ? std::atof(o["max-corr"].c_str()) : 0.3;
    const double corr = r.windows.empty() ? 0 : r.best.corr;
    pass = corr <= limit;
    std::printf("silence from=%.2f to=%.2f loudest_dbfs=%.1f corr=%.4f max_corr=%.2f %s\n", from, to, loudest, corr,
                limit, pass ? "pass" : "fail");
  }
  return pass ? 0 : kExitFail;
}

int Srtp(int argc, char** argv) {
  std::map<std::string, std::string> o;
  if (argc < 3 || !Options(argc, argv, 3, &o) || !o.count("from") || !o.count("to") || !o.count("cipher"))
    return Usage();
  uint32_t fromIp, toIp;
  uint16_t fromPort, toPort;
  if (!ParseEndpoint(o["from"], &fromIp, &fromPort) || !ParseEndpoint(o["to"], &toIp, &toPort)) return Usage();
  const std::string cipher = o["cipher"];
  std::vector<uint8_t> key, salt;
  if (cipher != "none" && (!o.count("key") || !ParseHex(o["key"], &key) || key.empty())) return Usage();
  if (cipher == "aes" && key.size() != 16) {
    std::fprintf(stderr, "media_check: the AES media key is 16 octets\n");
    return kExitUsage;
  }
  if (o.count("salt") && (!ParseHex(o["salt"], &salt) || salt.size() != 14)) return Usage();
  salt.resize(14);
  if (cipher != "none" && cipher != "aes" && cipher != "zrc") return Usage();
  const Codec codec = CodecByName(o.count("codec") ? o["codec"] : "g711u");
  if (codec == Codec::kUnknown) return Usage();
  // The span of capture time (seconds since 1970) whose packets are checked;
  // the rollover is counted over the whole stream all the same.
  double since = 0, until = 1e300;
  for (auto [name, value] : {std::pair{"since", &since}, std::pair{"until", &until}}) {
    if (!o.count(name)) continue;
    char* end = nullptr;
    *value = std::strtod(o[name].c_str(), &end);
    if (end == o[name].c_str() || *end != '\0') return Usage();
  }

  std::string bytes, err;
  std::vector<Datagram> all;
  if (!ReadFile(argv[2], &bytes) || !ReadPcap(bytes, &all, &err)) {
    std::fprintf(stderr, "media_check: %s: %s\n", argv[2], err.empty() ? "unreadable" : err.c_str());
    return kExitUsage;
  }
  std::vector<Datagram> mine;
  for (Datagram& d : all) {
    if (d.src == fromIp && d.dst == toIp && (fromPort == 0 || d.sport == fromPort) &&
        (toPort == 0 || d.dport == toPort))
      mine.push_back(std::move(d));
  }
  std::vector<RtpPacket> stream = RtpStream(mine);
  std::erase_if(stream, [&](const RtpPacket& p) { return p.time < since || p.time > until; });
  SessionKeys keys;
  if (cipher == "aes" && !DeriveSessionKeys(key.data(), salt.data(), &keys)) {
    std::fprintf(stderr, "media_check: AES failed\n");
    return kExitUsage;
  }
  const ZrcState zrc = cipher == "zrc" ? ZrcInit(key.data(), key.size()) : ZrcState{};
  size_t clear = 0;
  std::vector<std::vector<uint8_t>> payloads;
  for (RtpPacket& p : stream) {
    std::vector<uint8_t> plain = p.payload;
    bool clearNow = false;
    if (cipher == "aes") {
      AesCtr(keys, p.ssrc, p.index, plain.data(), plain.size());
    } else if (cipher == "zrc") {
      Zrc(zrc, p.seq, static_cast<uint32_t>(p.index >> 16), plain.data(), plain.size());
    }
    // Half a second of what went before settles an adaptive decoder.
    std::vector<uint8_t> before;
    for (size_t i = payloads.size() > kSettle ? payloads.size() - kSettle : 0; i < payloads.size(); ++i)
      before.insert(before.end(), payloads[i].begin(), payloads[i].end());
    if (cipher != "none" && LooksLikeSpeech(codec, p.payload, before) && !LooksLikeSpeech(codec, plain, before)) {
      ++clear;
      clearNow = true;
      std::printf("clear seq=%u ssrc=%08X octets=%zu\n", p.seq, p.ssrc, p.payload.size());
    }
    // A packet sent in the clear goes on as it came.
    payloads.push_back(std::move(clearNow ? p.payload : plain));
  }
  const uint32_t ssrc = stream.empty() ? 0 : stream.front().ssrc;
  std::printf("srtp packets=%zu ssrc=%08X payload_type=%u cipher=%s codec=%s clear=%zu\n", stream.size(), ssrc,
              stream.empty() ? 0u : stream.front().payloadType, cipher.c_str(), CodecName(codec), clear);
  if (o.count("out") && !WritePcm(o["out"], OnTimeline(codec, stream, Decode(codec, payloads)))) return kExitUsage;
  return !stream.empty() && clear == 0 ? 0 : kExitFail;
}

int ReferenceCodec(int argc, char** argv) {
  std::map<std::string, std::string> o;
  if (argc < 4 || !Options(argc, argv, 4, &o) || !o.count("codec")) return Usage();
  const Codec codec = CodecByName(o["codec"]);
  std::vector<int16_t> sent;
  if (codec == Codec::kUnknown || !ReadPcm(argv[2], &sent)) return Usage();
  return WritePcm(argv[3], Reference(codec, sent)) ? 0 : kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "speech") return Speech(argc, argv);
  if (command == "silence") return Silence(argc, argv);
  if (command == "srtp") return Srtp(argc, argv);
  if (command == "reference") return ReferenceCodec(argc, argv);
  return Usage();
}

#include "libmerrow/audio/rtp_capture.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "libmerrow/audio/audio_cmd.h"
#include "libmerrow/audio/audio_formats.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/h323/config/hcm_cfg.h"
#include "platform/fs/root_fs.h"

namespace {

constexpr int kDumpMax = 256;
constexpr int kFillerSize = 64;
// WAV format tags.
constexpr uint16_t kWavPcm = 1;
constexpr uint16_t kWavAlaw = 6;
constexpr uint16_t kWavMulaw = 7;

int wav_index = 0;
const int wav_size = kFillerSize;

// The source file's data: where it starts and what it holds.
struct Source {
  off_t dataAt = 0;
  uint16_t format = 0;  // 0: raw payload bytes
};
Source g_source;

bool G711(int codec) { return codec == kCodecG711U || codec == kCodecG711A; }
bool WavOption() { return mHCM_cfg_get().wavFlag != 0; }

const char* Suffix(int codec, bool capture) {
  if (G711(codec)) {
    if (WavOption()) return capture ? "_rec.wav" : ".wav";
    return capture ? "_rec.pcm" : ".pcm";
  }
  if (codec == kCodecG726_32) return capture ? "_rec.726_32" : ".726_32";
  return capture ? "_rec.729" : ".729";
}

int FrameBytes(int codec) {
  if (G711(codec)) return 80;
  return codec == kCodecG726_32 ? 40 : 10;
}

void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// G.711 compression of one linear sample.
uint8_t LinearToUlaw(int16_t sample) {
  constexpr int kBias = 0x84, kClip = 32635;
  int s = sample;
  const int sign = s < 0 ? 0x80 : 0;
  if (s < 0) s = -s;
  if (s > kClip) s = kClip;
  s += kBias;
  int exponent = 7;
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}
uint8_t LinearToAlaw(int16_t sample) {
  int s = sample >> 3;
  int sign = 0x80;
  if (s < 0) {
    sign = 0;
    s = -s - 1;
  }
  int exponent = 0;
  for (int v = s >> 4; v != 0 && exponent < 7; v >>= 1) ++exponent;
  const int mantissa = exponent == 0 ? (s >> 1) & 0x0F : (s >> exponent) & 0x0F;
  const int value = (sign | exponent << 4 | mantissa) ^ 0x55;
  return static_cast<uint8_t>(value);
}

// Finds the data chunk of a WAV source; false when it is not one.
bool ParseSource(int fd, Source* out) {
  uint8_t head[12];
  if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) return false;
  off_t at = 12;
  uint16_t format = 0, bits = 0;
  for (int chunks = 0; chunks < 16; ++chunks) {
    uint8_t c[8];
    if (pread(fd, c, sizeof c, at) != static_cast<ssize_t>(sizeof c)) return false;
    const uint32_t size = Get32(c + 4);
    if (memcmp(c, "fmt ", 4) == 0 && size >= 16) {
      uint8_t f[16];
      if (pread(fd, f, sizeof f, at + 8) != static_cast<ssize_t>(sizeof f)) return false;
      format = Get16(f);
      bits = Get16(f + 14);
    } else if (memcmp(c, "data", 4) == 0) {
      if ((format == kWavPcm && bits == 16) || format == kWavMulaw || format == kWavAlaw) {
        out->dataAt = at + 8;
        out->format = format;
        return true;
      }
      return false;
    }
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
  return false;
}

// Reads n bytes at the current position, going back to the data's start
// when the file ends; the bytes read.
ssize_t ReadLooping(int fd, uint8_t* out, size_t n) {
  ssize_t got = read(fd, out, n);
  if (got < static_cast<ssize_t>(n)) {
    lseek(fd, g_source.dataAt, SEEK_SET);
    got = read(fd, out, n);
  }
  return got;
}

}  // namespace

std::string mAAL_CapturePath(const char* base, const char* suffix) {
  if (base == nullptr || base[0] == '\0' || base[0] == '.') return "";
  for (const char* p = base; *p != '\0'; ++p) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return "";
  }
  return std::string(kRtpCaptureFolder) + "/" + base + suffix;
}

std::string mAAL_WavHeader(int codec, uint32_t dataSize) {
  std::string h(kWavHeaderBytes, '\0');
  memcpy(&h[0], "RIFF", 4);
  Put32(h, 4, dataSize + 36);
  memcpy(&h[8], "WAVE", 4);
  memcpy(&h[12], "fmt ", 4);
  Put32(h, 16, 16);
  // The payload bytes as they travel: one companded byte per sample.
  Put16(h, 20, codec == kCodecG711A ? kWavAlaw : kWavMulaw);
  Put16(h, 22, 1);
  Put32(h, 24, 8000);
  Put32(h, 28, 8000);
  Put16(h, 32, 1);
  Put16(h, 34, 8);
  memcpy(&h[36], "data", 4);
  Put32(h, 40, dataSize);
  return h;
}

extern "C" {

int RTP_MsgDump(int direction, const uint8_t* packet, int length) {
  const int level = __atomic_load_n(&vAUDIO_RTPDebug, __ATOMIC_RELAXED);
  if (level <= 0 || packet == nullptr || length < kRtpHeaderBytes) return 0;
  printf(direction == 1 ? "\n<RTP> RTP Tx --> pt=%d,seq=%d,ts=%d,size=%d\n" : "\n<RTP> RTP Rx <-- pt=%d,seq=%d,ts=%d,size=%d\n",
         packet[1] & 0x7F, ExtractSeqnum(packet), static_cast<int>(ExtractTimestamp(packet)), length);
  if (level <= 1) return 0;
  const int n = length < kDumpMax ? length : kDumpMax;
  for (int line = 0; line * 16 < n; ++line) {
    printf("\n<RTP> +%02x | ", line);
    const int from = line * 16;
    const int count = n - from < 16 ? n - from : 16;
    for (int i = 0; i < count; ++i) printf("%02x ", packet[from + i]);
    for (int i = count; i < 16; ++i) printf("   ");
    printf("|");
    if (level > 2) {
      for (int i = 0; i < count; ++i) {
        const uint8_t c = packet[from + i];
        printf("%c", c < 0x20 || c > 0x7E ? '.' : c);
      }
      for (int i = count; i < 16; ++i) printf(" ");
      printf("|");
    }
  }
  printf("\n");
  return 0;
}

int RTP_OpenWFile(int codec) {
  const HCM_Cfg cfg = mHCM_cfg_get();
  if (cfg.rxFlag != 1) return -1;
  const std::string path = mAAL_CapturePath(cfg.rxFile, Suffix(codec, true));
  int fd = -1;
  if (!path.empty()) {
    plat::fs::MakeFolders(kRtpCaptureFolder, 0700, nullptr);
    fd = plat::fs::Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    printf("\nFile(%s) open error !", path.empty() ? cfg.rxFile : path.c_str());
    return -1;
  }
  fchmod(fd, 0600);  // a file that was there keeps no wider mode
  if (G711(codec) && WavOption()) {
    const std::string h = mAAL_WavHeader(codec, 0);
    if (write(fd, h.data(), h.size()) != static_cast<ssize_t>(h.size())) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

int RTP_SaveToWav(int fd, const uint8_t* packet, int length, int codec) {
  (void)codec;
  if (mHCM_cfg_get().rxFlag != 1 || fd <= 0 || packet == nullptr) return -1;
  int at = 0;
  const int n = RtpPayloadBounds(packet, length, &at);
  if (n <= 0) return 0;
  const ssize_t w = write(fd, packet + at, static_cast<size_t>(n));
  return w < 0 ? -1 : static_cast<int>(w);
}

void RTP_CloseWFile(int fd, int codec, uint32_t dataSize) {
  if (mHCM_cfg_get().rxFlag != 1 || fd < 0) return;
  if (G711(codec) && WavOption()) {
    const std::string h = mAAL_WavHeader(codec, dataSize);
    if (pwrite(fd, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size())) {
      printf("\nFile(0x%x) header not written !\n", fd);
    }
  }
  printf("\nFile(0x%x) close !\n", fd);
  close(fd);
}

int RTP_OpenRFile(int codec) {
  const HCM_Cfg cfg = mHCM_cfg_get();
  if (cfg.txFlag != 1) return -1;
  wav_index = 0;
  g_source = Source{};
  const std::string path = mAAL_CapturePath(cfg.txFile, Suffix(codec, false));
  const int fd = path.empty() ? -1 : plat::fs::Open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    printf("\nFile(%s) open error !", path.empty() ? cfg.txFile : path.c_str());
    return -1;
  }
  if (G711(codec) && WavOption()) {
    Source s;
    if (!ParseSource(fd, &s) || (s.format == kWavMulaw && codec != kCodecG711U) ||
        (s.format == kWavAlaw && codec != kCodecG711A)) {
      printf("\nFile(%s) is no WAV file of this codec !", path.c_str());
      close(fd);
      return -1;
    }
    g_source = s;
    lseek(fd, s.dataAt, SEEK_SET);
  }
  return fd;
}

int RTP_ReadFromWav(int fd, uint8_t* output, int codec, int frames) {
  if (mHCM_cfg_get().txFlag != 1 || output == nullptr) return -1;
  const int n = frames * FrameBytes(codec);
  if (n <= 0 || n > kPacketSlotBytes - kRtpHeaderBytes) return 0;
  if (fd < 0) {
    for (int i = 0; i < n; ++i) {
      output[i] = static_cast<uint8_t>(0x55 ^ (wav_index * 7));
      wav_index = (wav_index + 1) % wav_size;
    }
    return n;
  }
  if (g_source.format == kWavPcm) {
    int16_t linear[kPacketSlotBytes];
    const ssize_t got = ReadLooping(fd, reinterpret_cast<uint8_t*>(linear), static_cast<size_t>(2 * n));
    const int samples = got > 0 ? static_cast<int>(got / 2) : 0;
    for (int i = 0; i < n; ++i) {
      const int16_t v = i < samples ? linear[i] : 0;
      output[i] = codec == kCodecG711A ? LinearToAlaw(v) : LinearToUlaw(v);
    }
    return n;
  }
  const ssize_t got = ReadLooping(fd, output, static_cast<size_t>(n));
  if (got < n) memset(output + (got > 0 ? got : 0), codec == kCodecG711A ? 0xD5 : 0xFF, static_cast<size_t>(n - (got > 0 ? got : 0)));
  return n;
}

void RTP_CloseRFile(int fd) {
  if (mHCM_cfg_get().txFlag != 1 || fd < 0) return;
  printf("\nFile(0x%x) close !\n", fd);
  close(fd);
}

void showBuffer(const uint8_t* buffer, int length, const char* label) {
  printf("%s =", label ? label : "");
  for (int i = 0; i < length; ++i) printf("%x ", buffer[i]);
  printf("\n");
}

}  // extern "C"

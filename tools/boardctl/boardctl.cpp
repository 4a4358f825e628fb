// boardctl --root DIR CMD ARGS...: sends one command line to the board
// control socket of the handset running on DIR and prints the answer.
// boardctl --root DIR help: the board's commands and boardctl's own.
// boardctl --root DIR screenshot FILE.png [SCALE]: writes what the LCD shows
// once it is still, as a PNG, each pixel a SCALE x SCALE block (default 4).
// boardctl --root DIR [audio] mic FILE.wav|stop: plays a WAV file into the
// microphone, or stops it.
// boardctl --root DIR [audio] record start | record stop FILE.wav: records
// the earpiece (8 kHz mono WAV).
// boardctl --root DIR audio hifi FILE.wav: the hi-fi output since the last
// time.
// boardctl --root DIR record --loudspeaker start | record --loudspeaker stop
// FILE.wav: records the loudspeaker (22,050 Hz mono WAV); --headset the
// headset the same way.
// A FILE is a path of the host, relative to boardctl's working folder, read
// and written by boardctl itself; the data passes through DIR/tmp, so the
// board opens nothing outside its root folder.
// Exit status: 0 on OK, 1 on ERR, 2 when the board cannot be reached.

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/root_fs.h"
#include "platform/fs/root_sockets.h"
#include "platform/png/png_image.h"

namespace {

constexpr int kAnswerTimeoutSec = 30;
constexpr int kLcdSide = 128;
constexpr int kDefaultScale = 4;

int Usage() {
  std::fprintf(stderr, "usage: boardctl --root DIR COMMAND [ARGS...]\n"
                       "       boardctl --root DIR help\n"
                       "       boardctl --root DIR screenshot FILE.png [SCALE]\n"
                       "       boardctl --root DIR [audio] mic FILE.wav|stop\n"
                       "       boardctl --root DIR [audio] record start | record stop FILE.wav\n"
                       "       boardctl --root DIR audio hifi FILE.wav\n"
                       "       boardctl --root DIR record --loudspeaker|--headset start | record --loudspeaker|--headset stop FILE.wav\n");
  return 2;
}

// boardctl's own commands, in the form of the board's help lines.
constexpr const char* kOwnHelp[] = {
    "mic - mic FILE.wav|stop: play a WAV file of the host into the microphone (audio mic)",
    "record - record start | record stop FILE.wav: record the earpiece into a WAV file of the host "
    "(audio record); record --loudspeaker start | record --loudspeaker stop FILE.wav: the loudspeaker "
    "(audio hifi); record --headset start | record --headset stop FILE.wav: the headset (audio headset)",
    "screenshot - screenshot FILE.png [SCALE]: write what the LCD shows, once it is still, to a PNG file of the "
    "host, each pixel SCALE x SCALE (1-16, default 4)",
};

// Quotes a word the control socket would otherwise split.
bool AppendWord(std::string* line, const std::string& w) {
  if (w.find_first_of("\"\n\r") != std::string::npos) return false;
  if (!line->empty()) *line += ' ';
  if (w.empty() || w.find_first_of(" \t") != std::string::npos) {
    *line += '"' + w + '"';
  } else {
    *line += w;
  }
  return true;
}

bool SendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Sends one command line and collects the answer lines; 0 on OK, 1 on ERR
// (reason printed), 2 when the board cannot be reached.
int Exchange(const std::string& root, const std::string& line, std::vector<std::string>* answer) {
  std::string path = root + plat::fs::kBoardSocket;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) {
    std::fprintf(stderr, "boardctl: socket path too long: %s\n", path.c_str());
    return 2;
  }
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    std::fprintf(stderr, "boardctl: cannot connect to the board at %s: %s\n", path.c_str(), std::strerror(errno));
    if (fd >= 0) close(fd);
    return 2;
  }
  int rc = 2;
  timeval tv{kAnswerTimeoutSec, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (!SendAll(fd, line + "\n")) {
    std::fprintf(stderr, "boardctl: cannot send to the board: %s\n", std::strerror(errno));
    close(fd);
    return 2;
  }
  std::string buf;
  char chunk[4096];
  for (;;) {
    size_t nl;
    bool done = false;
    while (!done && (nl = buf.find('\n')) != std::string::npos) {
      std::string l = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (l == "OK") {
        rc = 0, done = true;
      } else if (l == "ERR" || l.rfind("ERR ", 0) == 0) {
        std::fprintf(stderr, "boardctl: %s\n", l.size() > 4 ? l.c_str() + 4 : "error");
        rc = 1, done = true;
      } else {
        answer->push_back(std::move(l));
      }
    }
    if (done) break;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      std::fprintf(stderr, "boardctl: no answer from the board within %d s\n", kAnswerTimeoutSec);
      break;
    }
    if (n <= 0) {
      std::fprintf(stderr, "boardctl: the board closed the connection without an answer\n");
      break;
    }
    buf.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return rc;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The panel lines of "lcd panel" as pixels.
bool ParsePanel(const std::vector<std::string>& lines, plat::png::Picture565* picture) {
  if (lines.size() != kLcdSide) return false;
  picture->width = picture->height = kLcdSide;
  picture->pixels.assign(kLcdSide * kLcdSide, 0);
  for (int y = 0; y < kLcdSide; ++y) {
    const std::string& l = lines[static_cast<size_t>(y)];
    if (l.size() != kLcdSide * 4) return false;
    for (int x = 0; x < kLcdSide; ++x) {
      unsigned v = 0;
      for (int k = 0; k < 4; ++k) {
        int d = HexDigit(l[static_cast<size_t>(x) * 4 + k]);
        if (d < 0) return false;
        v = v << 4 | static_cast<unsigned>(d);
      }
      picture->pixels[static_cast<size_t>(y) * kLcdSide + x] = static_cast<uint16_t>(v);
    }
  }
  return true;
}

// The panel once the handset has read every key change and two reads
// kSettleGap apart agree (a loaded handset may still be drawing). A panel
// that keeps changing (a cursor, an animation) is taken as first read,
// kSettleLimit later.
constexpr auto kSettleGap = std::chrono::milliseconds(150);
constexpr auto kSettleLimit = std::chrono::seconds(3);

int ReadPanel(const std::string& root, plat::png::Picture565* picture) {
  std::vector<std::string> lines;
  int rc = Exchange(root, "lcd panel", &lines);
  if (rc != 0) return rc;
  if (!ParsePanel(lines, picture)) {
    std::fprintf(stderr, "boardctl: the board's panel answer is malformed\n");
    return 1;
  }
  return 0;
}

// Whether the keypad holds key changes the handset has not read; false
// where the board has no keypad to ask.
bool KeysPending(const std::string& root) {
  std::vector<std::string> lines;
  if (Exchange(root, "key pending", &lines) != 0 || lines.size() != 1) return false;
  return lines[0] != "0";
}

int SettledPanel(const std::string& root, plat::png::Picture565* picture) {
  int rc = ReadPanel(root, picture);
  if (rc != 0) return rc;
  const plat::png::Picture565 first = *picture;
  const auto limit = std::chrono::steady_clock::now() + kSettleLimit;
  while (std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(kSettleGap);
    plat::png::Picture565 next;
    rc = ReadPanel(root, &next);
    if (rc != 0) return rc;
    const bool same = next.pixels == picture->pixels;
    *picture = std::move(next);
    if (same && !KeysPending(root)) return 0;
  }
  *picture = first;
  return 0;
}

int Screenshot(const std::string& root, int argc, char** argv, int i) {
  if (argc - i < 1 || argc - i > 2) return Usage();
  const std::string file = argv[i];
  int scale = kDefaultScale;
  if (argc - i == 2) {
    char* end = nullptr;
    long v = std::strtol(argv[i + 1], &end, 10);
    if (end == argv[i + 1] || *end != '\0' || v < 1 || v > 16) {
      std::fprintf(stderr, "boardctl: scale must be 1 to 16\n");
      return 2;
    }
    scale = static_cast<int>(v);
  }
  plat::png::Picture565 picture;
  int rc = SettledPanel(root, &picture);
  if (rc != 0) return rc;
  std::string err;
  if (!plat::png::WriteRgb565(file, picture, scale, &err)) {
    std::fprintf(stderr, "boardctl: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

constexpr size_t kWavLimit = 64U << 20;

// The handset path through which one of this run's WAV files passes.
std::string PassPath(const char* what) {
  return "/tmp/boardctl-" + std::to_string(getpid()) + "-" + what + ".wav";
}

bool ReadHostFile(const std::string& path, std::string* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out->size() <= kWavLimit) out->append(buf, n);
  bool ok = !std::ferror(f) && out->size() <= kWavLimit;
  std::fclose(f);
  return ok;
}

bool WriteHostFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

bool UseRoot(const std::string& root) {
  std::string err;
  if (!plat::fs::SetRoot(root, &err)) {
    std::fprintf(stderr, "boardctl: %s\n", err.c_str());
    return false;
  }
  return true;
}

// "audio mic FILE": the host file goes to the board through the root folder.
int Mic(const std::string& root, const std::string& file) {
  std::string data;
  if (!ReadHostFile(file, &data)) {
    std::fprintf(stderr, "boardctl: cannot read %s (or larger than 64 MiB)\n", file.c_str());
    return 1;
  }
  if (!UseRoot(root)) return 2;
  const std::string pass = PassPath("mic");
  if (plat::fs::ReplaceFile(pass, data, 0644, false) != 0) {
    std::fprintf(stderr, "boardctl: cannot write %s under the root folder\n", pass.c_str());
    return 1;
  }
  std::vector<std::string> answer;
  int rc = Exchange(root, "audio mic " + pass, &answer);
  plat::fs::Unlink(pass);
  return rc;
}

// "audio record stop FILE" or "audio hifi FILE": the board writes the
// recording under the root folder, boardctl moves it to the host file.
int Fetch(const std::string& root, const std::string& command, const char* what, const std::string& file) {
  if (!UseRoot(root)) return 2;
  const std::string pass = PassPath(what);
  std::vector<std::string> answer;
  int rc = Exchange(root, command + " " + pass, &answer);
  if (rc != 0) return rc;
  std::string data;
  bool ok = plat::fs::ReadFile(pass, &data, kWavLimit) >= 0 && WriteHostFile(file, data);
  plat::fs::Unlink(pass);
  if (!ok) {
    std::fprintf(stderr, "boardctl: cannot write %s\n", file.c_str());
    return 1;
  }
  for (const std::string& l : answer) std::printf("%s\n", l.c_str());
  return 0;
}

// The audio commands whose FILE is a host path; -1 for the others, which
// go to the board as they are.
int Audio(const std::string& root, const std::vector<std::string>& a) {
  if (a.size() == 2 && a[0] == "mic" && a[1] != "stop") return Mic(root, a[1]);
  if (a.size() == 3 && a[0] == "record" && a[1] == "stop") return Fetch(root, "audio record stop", "earpiece", a[2]);
  if (a.size() == 2 && a[0] == "hifi") return Fetch(root, "audio hifi", "hifi", a[1]);
  if (a.size() >= 3 && a[0] == "record" && (a[1] == "--loudspeaker" || a[1] == "--headset")) {
    const std::string command = a[1] == "--headset" ? "audio headset" : "audio hifi";
    const char* what = a[1] == "--headset" ? "headset" : "hifi";
    if (a.size() == 4 && a[2] == "stop") return Fetch(root, command, what, a[3]);
    if (a.size() != 3 || a[2] != "start") return Usage();
    // The output so far is taken and dropped: the recording starts now.
    if (!UseRoot(root)) return 2;
    const std::string pass = PassPath(what);
    std::vector<std::string> answer;
    const int rc = Exchange(root, command + " " + pass, &answer);
    plat::fs::Unlink(pass);
    return rc;
  }
  return -1;
}

int Help(const std::string& root) {
  std::vector<std::string> lines;
  int rc = Exchange(root, "help", &lines);
  if (rc != 0) return rc;
  for (const char* l : kOwnHelp) lines.emplace_back(l);
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}

int Send(const std::string& root, const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!AppendWord(&line, w)) {
      std::fprintf(stderr, "boardctl: argument may not contain quotes or line breaks: %s\n", w.c_str());
      return 2;
    }
  }
  std::vector<std::string> answer;
  int rc = Exchange(root, line, &answer);
  for (const std::string& l : answer) std::printf("%s\n", l.c_str());
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--root") == 0) {
    if (i + 1 >= argc) return Usage();
    root = argv[i + 1];
    i += 2;
  }
  if (root.empty() || i >= argc) return Usage();
  if (std::strcmp(argv[i], "screenshot") == 0) return Screenshot(root, argc, argv, i + 1);
  std::vector<std::string> words(argv + i, argv + argc);
  if (words.size() == 1 && words[0] == "help") return Help(root);
  // "mic ..." and "record ..." are "audio mic ..." and "audio record ...".
  if (words[0] == "mic" || words[0] == "record") {
    if (words.size() == 1) return Usage();
    words.insert(words.begin(), "audio");
  }
  if (words[0] == "audio") {
    int rc = Audio(root, std::vector<std::string>(words.begin() + 1, words.end()));
    if (rc >= 0) return rc;
  }
  return Send(root, words);
}

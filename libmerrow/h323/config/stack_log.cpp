#include "libmerrow/h323/config/stack_log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"

namespace {

std::mutex g_mu;
int stack_log_type = kStackLogNone;
FILE* logFP = nullptr;

// Indexed by the stack's facility number.
constexpr const char* facNames[] = {"",     "OS",   "TRANSPORT", "RTP",   "H225", "H245",
                                    "GKTK", "H450", "ASN1",      "USVCS", "H323"};
constexpr uint32_t kFacCount = sizeof facNames / sizeof facNames[0];

// Under g_mu: where a line goes, or null.
FILE* Out() {
  if (stack_log_type == kStackLogFile) return logFP;
  if (stack_log_type == kStackLogStdout) return stdout;
  return nullptr;
}

bool SecretWord(const char* word, size_t n) {
  std::string w(word, n);
  for (char& c : w) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const char* s : {"passw", "pwd", "key", "token", "secret"})
    if (w.find(s) != std::string::npos) return true;
  return false;
}

bool WordChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// Time of day and board time when the wall clock was first read.
struct WallAnchor {
  int64_t tod_us;
  plat::board::Nanos board;
};

const WallAnchor& Anchor() {
  static const WallAnchor a = [] {
    timeval tv{};
    plat::os::GetTimeOfDay(&tv);
    return WallAnchor{int64_t{tv.tv_sec} * 1000000 + tv.tv_usec, plat::board::Clock::Now()};
  }();
  return a;
}

int64_t WallMicros() {
  const WallAnchor& a = Anchor();
  return a.tod_us + (plat::board::Clock::Now() - a.board) / 1000;
}

}  // namespace

void mHAL_RedactSecrets(char* text, unsigned long size) {
  std::string in(text, strnlen(text, size));
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    if (!WordChar(in[i])) {
      out += in[i++];
      continue;
    }
    const size_t start = i;
    while (i < in.size() && WordChar(in[i])) ++i;
    out.append(in, start, i - start);
    if (!SecretWord(in.data() + start, i - start)) continue;
    size_t j = i;
    while (j < in.size() && in[j] == ' ') ++j;
    bool assigned = false;
    if (j < in.size() && (in[j] == '=' || in[j] == ':')) {
      assigned = true;
      ++j;
      while (j < in.size() && in[j] == ' ') ++j;
    }
    size_t v = j, end = j;
    if (v < in.size() && (in[v] == '\'' || in[v] == '"')) {
      const size_t close = in.find(in[v], v + 1);
      end = close == std::string::npos ? in.size() : close + 1;
      if (end < in.size() && (in[end] == 'H' || in[end] == 'B')) ++end;
    } else if (assigned) {
      while (end < in.size() && !isspace(static_cast<unsigned char>(in[end])) && in[end] != ',' &&
             in[end] != ';' && in[end] != '}' && in[end] != ')')
        ++end;
    }
    if (end == v) continue;
    out.append(in, i, v - i);
    out += "<" + std::to_string(end - v) + " bytes>";
    i = end;
  }
  const size_t n = out.size() < size ? out.size() : size - 1;
  memcpy(text, out.data(), n);
  text[n] = '\0';
}

void init_log(int type, const char* path) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (logFP != nullptr) fclose(logFP);
  logFP = nullptr;
  stack_log_type = type;
  if (type != kStackLogFile || path == nullptr || path[0] == '\0') return;
  const int fd = plat::fs::Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  logFP = fdopen(fd, "w");
  if (logFP == nullptr) close(fd);
}

void close_log() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (stack_log_type == kStackLogFile && logFP != nullptr) fclose(logFP);
  logFP = nullptr;
}

void log_message(uint32_t facility, uint32_t, uint32_t, void* objectId, const char*, int, const char* format,
                 ...) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (Out() == nullptr) return;
  }
  char text[kStackLogLineSize];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format ? format : "", ap);
  va_end(ap);
  mHAL_RedactSecrets(text, sizeof text);
  std::lock_guard<std::mutex> lk(g_mu);
  FILE* out = Out();
  if (out == nullptr) return;
  fprintf(out, "%s:%d:%s", facility < kFacCount && facility > 0 ? facNames[facility] : "?",
          static_cast<int>(reinterpret_cast<uintptr_t>(objectId)), text);
  fflush(out);
}

int asn1_print(void*, const char* format, ...) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (Out() == nullptr) return 0;
  }
  char text[kStackLogLineSize];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(text, sizeof text, format ? format : "", ap);
  va_end(ap);
  mHAL_RedactSecrets(text, sizeof text);
  std::lock_guard<std::mutex> lk(g_mu);
  FILE* out = Out();
  if (out == nullptr) return 0;
  fprintf(out, "%s", text);
  fflush(out);
  return n;
}

void get_cur_time(uint32_t* seconds, uint32_t* milliseconds) {
  const int64_t us = WallMicros();
  if (seconds != nullptr) *seconds = static_cast<uint32_t>(us / 1000000);
  if (milliseconds != nullptr) *milliseconds = static_cast<uint32_t>(us % 1000000 / 1000);
}

int32_t diff_time(uint32_t s1, uint32_t ms1, uint32_t s2, uint32_t ms2) {
  const uint32_t a = s1 * 1000u + ms1, b = s2 * 1000u + ms2;
  return static_cast<int32_t>(b - a);
}

extern "C" uint32_t OSGetCurrentTime(void) {
  uint32_t s = 0, ms = 0;
  get_cur_time(&s, &ms);
  return s * 1000u + ms;
}

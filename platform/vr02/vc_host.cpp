// The emulated co-processor: a small command interpreter over a stream
// table, an STC counted from board time, and the host's clock record.
#include "platform/vr02/vc_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/clock.h"
#include "platform/kernel/ktime.h"
#include "platform/vr02/vc_host_control.h"

// Callbacks() reads the pointers only after it sees installed nonzero, so whoever installs them
// must fill the pointers first and set the flag last, with release order.
VC_HOST_RECORD vc_hostg = {0, {nullptr, nullptr, nullptr, nullptr}};

namespace {

using plat::board::Clock;
using plat::board::kSeconds;
using plat::board::Nanos;

enum class Kind { kFree, kDecoder, kEncoder };

// One slot of the stream table; its index is the stream number used in commands and answers.
// minLen means nothing while frames is 0.
struct Stream {
  Kind kind = Kind::kFree;
  bool encoding = false;
  uint32_t frames = 0;
  uint64_t bytes = 0;
  uint32_t maxLen = 0;
  uint32_t minLen = 0;
  uint16_t lastSeq = 0;
  uint32_t lastTimestamp = 0;
};

// Everything here is guarded by mu, which is not recursive: code that holds it must not call back
// into the public functions.
struct State {
  std::mutex mu;
  Nanos stcBase = Clock::Now();
  uint32_t stcOffset = 0;
  Stream streams[VC_MAX_STREAMS];
  int task = 0;  // the loaded application's task, 0 when none
  int nextTask = 1;
  uint32_t commands = 0;  // since the last reset_stat
  uint32_t errors = 0;
  VC_HOST_CLOCK clock{};
  std::vector<std::string> log;
  std::vector<plat::vr02::Frame> frames;
  // A forced result replaces the next command only. At most one of the two kinds is armed, because
  // arming one disarms the other; -1 means no forced error.
  int forcedError = -1;
  bool forcedAnswer = false;
  std::string answer;
};

// The host's clock record as the co-processor starts it.
VC_HOST_CLOCK FreshClock() {
  VC_HOST_CLOCK c{};
  c.ticksPerSec = VC_STC_HZ;
  c.speed = VC_SPEED_NORMAL;
  return c;
}

// Created on first use and never deleted, so it can still be used while other static objects are
// being destroyed.
State& S() {
  static State* s = [] {
    auto* st = new State;
    st->clock = FreshClock();
    return st;
  }();
  return *s;
}

// STC ticks since the base, 64 bits (the register shows the low 32).
uint64_t Stc64(const State& s) {
  // Whole seconds and the remainder are scaled apart, so the nanosecond count is never multiplied
  // as a whole and cannot overflow after a long run. For 2.5 seconds this gives 2 * VC_STC_HZ +
  // VC_STC_HZ / 2, plus the offset.
  const auto ns = static_cast<uint64_t>(Clock::Now() - s.stcBase);
  return ns / kSeconds * VC_STC_HZ + ns % kSeconds * VC_STC_HZ / kSeconds + s.stcOffset;
}

// Runs of blanks count as one separator, and blanks at either end give no empty word.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> out;
  const char* p = text;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    if (p > start) out.emplace_back(start, static_cast<size_t>(p - start));
  }
  return out;
}

// The whole word has to be a decimal number: "12x" fails and leaves *v alone. A leading sign is
// accepted.
bool Int(const std::string& w, long* v) {
  if (w.empty()) return false;
  char* end = nullptr;
  long x = std::strtol(w.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return false;
  *v = x;
  return true;
}

bool OneOf(const std::string& w, std::initializer_list<const char*> set) {
  for (const char* s : set) {
    if (w == s) return true;
  }
  return false;
}

// "15.50": whole and two-digit hundredths.
bool FrameRate(const std::string& w) {
  // For "15.50" the dot is at 2 and 5 - 2 = 3, the dot and two digits. "15.5" and ".50" fail here,
  // and a second dot fails the digit test below.
  size_t dot = w.find('.');
  if (dot == std::string::npos || dot == 0 || w.size() - dot != 3) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (i != dot && (w[i] < '0' || w[i] > '9')) return false;
  }
  return true;
}

// The pointer leads into the table, so it may be used only while s.mu is held. The number of a
// free slot is refused like one out of range.
Stream* StreamArg(State& s, const std::string& w) {
  long n = 0;
  if (!Int(w, &n) || n < 0 || n >= VC_MAX_STREAMS || s.streams[n].kind == Kind::kFree) return nullptr;
  return &s.streams[n];
}

// Takes the lowest free slot, so the number of a deleted stream is given out again, with its
// counters back at zero.
int NewStream(State& s, Kind kind, std::string* answer) {
  for (int i = 0; i < VC_MAX_STREAMS; ++i) {
    if (s.streams[i].kind == Kind::kFree) {
      s.streams[i] = Stream{};
      s.streams[i].kind = kind;
      *answer = "stream=" + std::to_string(i);
      return VC_GENCMD_OK;
    }
  }
  *answer = "error=no free stream";
  return VC_GENCMD_ERR_FAILED;
}

std::string Status(const Stream& st) {
  char text[VC_GENCMD_RESPONSE_SIZE];
  // One packet is counted for each frame, which is why frames is printed for both numPkts and
  // numFrames.
  const uint32_t minLen = st.frames != 0 ? st.minLen : 0;
  int n = std::snprintf(text, sizeof text,
                        "seq_num=%u timestamp=%u numPkts=%u numFrames=%u totalDataLen=%llu maxFrameLen=%u "
                        "minFrameLen=%u",
                        st.lastSeq, st.lastTimestamp, st.frames, st.frames, static_cast<unsigned long long>(st.bytes),
                        st.maxLen, minLen);
  const char* tail = st.kind == Kind::kEncoder ? " numOversizeEncFrame=0 numEncFramesSentLate=0"
                                               : " numPkts_decoded_late=0 numBadFrames=0 numLostPkts=0 bad_timestamp=0";
  std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s", tail);
  return text;
}

// The first frame sets minLen whatever its length, as no length is below the initial 0. Lengths
// 300, 120 and 500 end with minLen 120, maxLen 500 and 920 bytes. The caller holds s.mu.
void Count(Stream& st, uint16_t seq, uint32_t timestamp, uint32_t length) {
  if (st.frames == 0 || length < st.minLen) st.minLen = length;
  if (length > st.maxLen) st.maxLen = length;
  ++st.frames;
  st.bytes += length;
  st.lastSeq = seq;
  st.lastTimestamp = timestamp;
}

// Runs one command (s.mu held).
int Run(State& s, const std::vector<std::string>& w, std::string* answer) {
  // An empty command line becomes an empty name, matches no branch and ends as an unknown command.
  const std::string& cmd = w.empty() ? std::string() : w[0];
  const size_t n = w.size();
  long v = 0;
  // Fills the answer and yields the argument error, so a branch can refuse in one return.
  auto bad = [answer](const char* what) {
    *answer = std::string("error=") + what;
    return VC_GENCMD_ERR_ARGUMENT;
  };
  if (cmd == "ve_add_dec_stream") {
    // The count is tested first, which makes the indexes up to w[10] valid. Words 3 to 8 must be
    // integers; their values are checked for form only and are not kept.
    if (n != 11 || !OneOf(w[1], {"h263", "h264", "mpeg4"}) || !OneOf(w[2], {"rtp", "raw"}) || w[9] != "middle" ||
        !OneOf(w[10], {"IGNORE", "FREEZE"}))
      return bad("decoder arguments");
    for (size_t i = 3; i < 9; ++i) {
      if (!Int(w[i], &v)) return bad("decoder arguments");
    }
    return NewStream(s, Kind::kDecoder, answer);
  }
  if (cmd == "ve_add_enc_stream") {
    if (n != 8 || !OneOf(w[1], {"h263", "h264", "mpeg4"}) || !OneOf(w[2], {"rtp", "raw"}) || !FrameRate(w[5]))
      return bad("encoder arguments");
    for (size_t i : {3, 4, 6, 7}) {
      if (!Int(w[i], &v)) return bad("encoder arguments");
    }
    return NewStream(s, Kind::kEncoder, answer);
  }
  if (cmd == "ve_region") {
    if (n != 8) return bad("region arguments");
    for (size_t i = 1; i < 8; ++i) {
      if (!Int(w[i], &v)) return bad("region arguments");
    }
    *answer = "ok";
    return VC_GENCMD_OK;
  }
  if (cmd == "ve_encode") {
    // A wrong word count gives a null stream, and the null test comes before w[2] is read.
    Stream* st = n == 3 ? StreamArg(s, w[1]) : nullptr;
    if (st == nullptr || st->kind != Kind::kEncoder || !OneOf(w[2], {"start", "stop"})) return bad("stream");
    st->encoding = w[2] == "start";
    *answer = "ok";
    return VC_GENCMD_OK;
  }
  if (cmd == "ve_del_stream") {
    Stream* st = n == 2 ? StreamArg(s, w[1]) : nullptr;
    // Setting the slot to a default Stream marks it free and drops its counters together.
    if (st == nullptr) return bad("stream");
    *st = Stream{};
    *answer = "deleted " + w[1];
    return VC_GENCMD_OK;
  }
  // Milliseconds come from the 64-bit count, so they run on when the 32-bit register wraps. The
  // answer itself wraps after 2^32 ms, about 49.7 days.
  if (cmd == "ve_get_timestamp") {
    if (n != 1) return bad("arguments");
    *answer = "timestamp=" + std::to_string(static_cast<uint32_t>(Stc64(s) / (VC_STC_HZ / 1000)));
    return VC_GENCMD_OK;
  }
  if (cmd == "ve_set_transform") {
    if (n != 3 || StreamArg(s, w[1]) == nullptr || !OneOf(w[2], {"rot90", "rot180", "rot270"})) return bad("transform");
    *answer = "ok";
    return VC_GENCMD_OK;
  }
  if (cmd == "ve_get_clock") {
    if (n != 1) return bad("arguments");
    // One reading serves all the fields, so sec, frac and laststc describe the same instant. sec
    // comes from the 64-bit count and keeps growing when laststc wraps.
    const uint64_t stc = Stc64(s);
    char text[128];
    std::snprintf(text, sizeof text, "sec=%u frac=%u laststc=%u stcfreq=%u speed=%u",
                  static_cast<uint32_t>(stc / VC_STC_HZ), static_cast<uint32_t>(stc % VC_STC_HZ),
                  static_cast<uint32_t>(stc), VC_STC_HZ, VC_SPEED_NORMAL);
    *answer = text;
    return VC_GENCMD_OK;
  }
  if (cmd == "get_stat" || cmd == "reset_stat") {
    if (n != 2 || w[1] != "icp") return bad("statistics");
    // vc_gencmd has already counted this command, so the reset clears that too. A get_stat sent
    // right after it reports 1 command, itself.
    if (cmd == "reset_stat") {
      s.commands = s.errors = 0;
      *answer = "ok";
      return VC_GENCMD_OK;
    }
    int active = 0;
    for (const Stream& st : s.streams) {
      if (st.kind != Kind::kFree) ++active;
    }
    // The load profile in idle counts over a total: total, commands, idle
    // now, errors, active streams, idle on average, at the least load and
    // at the most. The load grows by 5% an active stream.
    constexpr uint32_t kTotal = 10000;
    // With 2 active streams the load is 10 + 5 * 2 = 20%, so idle is 10000 * 80 / 100 = 8000; the
    // least load gives 9500 and the most, 50%, gives 5000.
    auto idle = [](int loadPercent) { return kTotal * static_cast<uint32_t>(100 - loadPercent) / 100; };
    char text[160];
    std::snprintf(text, sizeof text, "%u %u %u %u %d %u %u %u", kTotal, s.commands, idle(10 + 5 * active),
                  s.errors, active, idle(10 + 5 * active), idle(5), idle(40 + 5 * active));
    *answer = text;
    return VC_GENCMD_OK;
  }
  if (cmd == "load_application") {
    if (n != 2 || w[1] != "vengine_mw.vll") return bad("application");
    // Loading again while a task runs answers the same number. After end_application a new load
    // gets the next number, so an old task number does not match the new task.
    if (s.task == 0) s.task = s.nextTask++;
    *answer = "task=" + std::to_string(s.task);
    return VC_GENCMD_OK;
  }
  if (cmd == "end_application") {
    // Without the test for task 0, "end_application 0" would succeed with nothing loaded.
    if (n != 2 || !Int(w[1], &v) || s.task == 0 || v != s.task) return bad("task");
    s.task = 0;
    *answer = "ok";
    return VC_GENCMD_OK;
  }
  if (cmd == "ve_get_status") {
    Stream* st = n == 2 ? StreamArg(s, w[1]) : nullptr;
    if (st == nullptr) return bad("stream");
    *answer = Status(*st);
    return VC_GENCMD_OK;
  }
  *answer = "error=unknown command";
  return VC_GENCMD_ERR_UNKNOWN;
}

// Supplies the answer for a forced error, where Run is skipped and writes none.
const char* ErrorText(int error) {
  switch (error) {
    case VC_GENCMD_ERR_UNKNOWN:
      return "error=unknown command";
    case VC_GENCMD_ERR_ARGUMENT:
      return "error=bad argument";
    default:
      return "error=failed";
  }
}

// Returns a copy, with null pointers when nothing is installed; callers test the pointers they
// need.
VC_HOST_CALLBACKS Callbacks() {
  if (__atomic_load_n(&vc_hostg.installed, __ATOMIC_ACQUIRE) == 0) return VC_HOST_CALLBACKS{};
  return vc_hostg.callbacks;
}

}  // namespace

// Formats the command, runs it under the lock and returns its status. The command text is cut to
// VC_GENCMD_RESPONSE_SIZE - 1 characters. A null response or a size of 0 drops the answer but
// still runs the command.
int vc_gencmd(char* response, int size, const char* format, ...) {
  char text[VC_GENCMD_RESPONSE_SIZE];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  State& s = S();
  std::string answer;
  int rc;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Logged and counted before the result is chosen, so forced commands appear in the log as well
    // and get_stat includes itself.
    s.log.emplace_back(text);
    ++s.commands;
    if (s.forcedError >= 0) {
      rc = s.forcedError;
      answer = ErrorText(rc);
      s.forcedError = -1;
    } else if (s.forcedAnswer) {
      rc = VC_GENCMD_OK;
      answer = s.answer;
      s.forcedAnswer = false;
    } else {
      rc = Run(s, Words(text), &answer);
    }
    if (rc != VC_GENCMD_OK) ++s.errors;
  }
  // answer is local, so the copy needs no lock. A longer answer is cut to size - 1 characters and
  // terminated.
  if (response != nullptr && size > 0) std::snprintf(response, static_cast<size_t>(size), "%s", answer.c_str());
  return rc;
}

// Returns 1 and stores the number of the first matching word; on 0, *value is untouched. The name
// must fill the word up to the '=', so "stream" does not match "streams=2". A word with nothing
// after the '=' is passed over.
int vc_gencmd_number_property(const char* response, const char* name, int* value) {
  if (response == nullptr || name == nullptr || value == nullptr) return 0;
  const size_t len = strnlen(response, VC_GENCMD_RESPONSE_SIZE);
  const size_t nameLen = std::strlen(name);
  size_t i = 0;
  while (i < len) {
    while (i < len && response[i] == ' ') ++i;
    const size_t start = i;
    while (i < len && response[i] != ' ') ++i;
    // A word "name=digits".
    if (i - start > nameLen + 1 && std::strncmp(response + start, name, nameLen) == 0 &&
        response[start + nameLen] == '=') {
      size_t p = start + nameLen + 1;
      bool negative = p < i && response[p] == '-';
      if (negative) ++p;
      // A lone minus sign ends the search as a failure, as does a character that is not a digit.
      if (p == i) return 0;
      long long x = 0;
      for (; p < i; ++p) {
        if (response[p] < '0' || response[p] > '9') return 0;
        x = x * 10 + (response[p] - '0');
        // Testing after every digit keeps x far from overflowing, however long the word is. Values
        // up to 4294967295 pass and keep their 32-bit pattern, so that one arrives as -1.
        if (x > 0xFFFFFFFFLL) return 0;
      }
      *value = static_cast<int>(static_cast<uint32_t>(negative ? -x : x));
      return 1;
    }
  }
  return 0;
}

// The caller gets a copy with a live STC and timer; the stored record does not change.
int vc_host_get_clock(VC_HOST_CLOCK* clock) {
  if (clock == nullptr) return -1;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  *clock = s.clock;
  clock->stc = static_cast<uint32_t>(Stc64(s));
  clock->localTimer = sv1160_timer_read();
  return 0;
}

int vc_host_set_clock(const VC_HOST_CLOCK* clock) {
  if (clock == nullptr) return -1;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // The stored stc is the last register reading, so the caller's value must not replace it.
  const uint32_t stc = s.clock.stc;
  s.clock = *clock;
  s.clock.stc = stc;
  return 0;
}

// The only reader that also records its reading in the stored clock.
uint32_t vc_host_read_VR02_STC_reg() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.clock.stc = static_cast<uint32_t>(Stc64(s));
  return s.clock.stc;
}

// Takes one frame from the host for a decoder stream: 1 when a frame was taken, 0 when none was
// waiting, -1 for a wrong stream or missing callbacks. The lock is dropped around the callbacks,
// so they may call the functions here without a deadlock.
int vc_sendframe(int stream) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (stream < 0 || stream >= VC_MAX_STREAMS || s.streams[stream].kind != Kind::kDecoder) return -1;
  }
  const VC_HOST_CALLBACKS cb = Callbacks();
  if (cb.dequeue == nullptr || cb.release == nullptr) return -1;
  const uintptr_t at = cb.dequeue(nullptr);
  if (at == 0) return 0;
  char* header = reinterpret_cast<char*>(at);
  VC_EGRESS_HDR h;
  // Copied out first, because the buffer is given back on the next line.
  std::memcpy(&h, header, sizeof h);
  // dequeue points at the egress header, which ends where the full frame header ends. Stepping
  // back by the difference of the two sizes gives the start of the buffer, which release takes.
  cb.release(header - (VC_FRAME_HDR_SIZE - VC_EGRESS_HDR_SIZE));
  std::lock_guard<std::mutex> lock(s.mu);
  s.frames.push_back(plat::vr02::Frame{stream, h.marker, h.seq, h.timestamp, h.length});
  // Tested again since the stream may have been deleted while the lock was free. The frame is
  // still listed, but not counted.
  if (s.streams[stream].kind == Kind::kDecoder) Count(s.streams[stream], h.seq, h.timestamp, h.length);
  return 1;
}

namespace plat::vr02 {

// Task numbers start at 1 again and the STC restarts from now. The installed callbacks in vc_hostg
// stay.
void Reset() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.stcBase = Clock::Now();
  s.stcOffset = 0;
  for (Stream& st : s.streams) st = Stream{};
  s.task = 0;
  s.nextTask = 1;
  s.commands = s.errors = 0;
  s.clock = FreshClock();
  s.log.clear();
  s.frames.clear();
  s.forcedError = -1;
  s.forcedAnswer = false;
}

// Returns a copy of the commands since the last Reset, in order, as formatted.
std::vector<std::string> Commands() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.log;
}

// Applies to the next command only. A negative value arms nothing, but still cancels a forced
// answer.
void ForceError(int error) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.forcedError = error;
  s.forcedAnswer = false;
}

void ForceAnswer(const std::string& text) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.forcedAnswer = true;
  // Cut to the longest text that fits a response buffer of VC_GENCMD_RESPONSE_SIZE with its
  // terminator.
  s.answer = text.substr(0, VC_GENCMD_RESPONSE_SIZE - 1);
  s.forcedError = -1;
}

std::vector<Frame> SentFrames() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.frames;
}

// Plays the encoder: takes a buffer from the host, writes header and payload, and queues it. False
// means nothing was queued or counted. As in vc_sendframe, the callbacks run without the lock.
bool EncodeFrame(int stream, const std::vector<uint8_t>& payload, uint16_t seq, uint32_t timestamp, bool marker) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (stream < 0 || stream >= VC_MAX_STREAMS || s.streams[stream].kind != Kind::kEncoder) return false;
  }
  const VC_HOST_CALLBACKS cb = Callbacks();
  if (cb.alloc == nullptr || cb.enqueue == nullptr) return false;
  const auto length = static_cast<uint32_t>(payload.size());
  auto* buffer = static_cast<char*>(cb.alloc(nullptr, length));
  if (buffer == nullptr) return false;
  VC_FRAME_HDR h{};
  h.frameType = 0;
  h.marker = marker ? 1 : 0;
  h.seq = seq;
  h.timestamp = timestamp;
  h.frameLength = length;
  h.stream = static_cast<uint32_t>(stream);
  // The payload starts right after the full header, at VC_FRAME_HDR_SIZE.
  std::memcpy(buffer, &h, sizeof h);
  if (!payload.empty()) std::memcpy(buffer + VC_FRAME_HDR_SIZE, payload.data(), payload.size());
  cb.enqueue(buffer, length, stream);
  std::lock_guard<std::mutex> lock(s.mu);
  // Reads the length from the local header, so the buffer is not touched after enqueue.
  Count(s.streams[stream], seq, timestamp, h.frameLength);
  return true;
}

// Replaces the offset rather than adding to it. With 0xFFFFFFFF the 32-bit register wraps to 0 one
// tick after the base, which brings the wrap within reach without a long wait.
void SetStcOffset(uint32_t ticks) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.stcOffset = ticks;
}

}  // namespace plat::vr02

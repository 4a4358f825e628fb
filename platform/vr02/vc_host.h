// The VR02 video co-processor's host driver: what kvd calls. Commands are
// text lines answered with text; the co-processor keeps a system time clock
// (STC) that the host reads and writes through the clock record; frames
// move through the four frame-buffer callbacks the host puts into
// vc_hostg.
#pragma once

#include <cstddef>
#include <cstdint>

// Answers fit this buffer with their terminating zero.
#define VC_GENCMD_RESPONSE_SIZE 1024
// vc_gencmd's results.
#define VC_GENCMD_OK 0
#define VC_GENCMD_ERR_UNKNOWN 1   // no such command
#define VC_GENCMD_ERR_ARGUMENT 2  // a bad or missing argument
#define VC_GENCMD_ERR_FAILED 3    // the co-processor refused the request

// The STC's rate and the co-processor's streams.
#define VC_STC_HZ 90000U
#define VC_SPEED_NORMAL 256U  // Q8
#define VC_MAX_STREAMS 10

// Formats the command, runs it and writes the answer (always terminated,
// at most size - 1 characters) into response. VC_GENCMD_OK or an error;
// an error's answer starts with "error=".
int vc_gencmd(char* response, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The integer after "name=" in a response of name=value words: 1 and
// *value set, or 0 with *value untouched. Reads no further than the
// response's terminating zero or VC_GENCMD_RESPONSE_SIZE characters.
int vc_gencmd_number_property(const char* response, const char* name, int* value);

// The host's view of the co-processor clock.
typedef struct {
  uint32_t stc;          // STC when read
  uint32_t localTimer;   // the host's free-running timer at that read
  uint32_t seconds;      // host-kept time: whole seconds
  uint32_t fraction;     // and STC ticks into the second
  uint32_t lastStc;      // STC at the last update of seconds and fraction
  uint32_t ticksPerSec;  // STC rate
  uint32_t speed;        // Q8 rate of the host-kept time against the STC
} VC_HOST_CLOCK;
static_assert(sizeof(VC_HOST_CLOCK) == 28, "clock record layout");

// Reads the record: the stored fields with stc and localTimer read now.
// 0, or -1 for a null record.
int vc_host_get_clock(VC_HOST_CLOCK* clock);
// Stores every field but stc. 0, or -1 for a null record.
int vc_host_set_clock(const VC_HOST_CLOCK* clock);
uint32_t vc_host_read_VR02_STC_reg();

// Frame-buffer callbacks of the host. A buffer is addressed at its header
// room of VC_FRAME_HDR_SIZE bytes, followed by the frame.
#define VC_FRAME_HDR_SIZE 24
// An egress frame's header: the last VC_EGRESS_HDR_SIZE bytes of the room.
#define VC_EGRESS_HDR_SIZE 12
// A buffer for a frame of size bytes behind the header room, or null.
typedef void* (*VC_ALLOC_FN)(void* context, uint32_t size);
// Hands a filled buffer with a frame of length bytes of stream to the
// host, which owns it from then on.
typedef void (*VC_ENQUEUE_FN)(void* buffer, uint32_t length, int stream);
// The distance from base to the next egress frame's header, 0 when none.
typedef uintptr_t (*VC_DEQUEUE_FN)(const void* base);
typedef void (*VC_RELEASE_FN)(void* buffer);

typedef struct {
  VC_ALLOC_FN alloc;
  VC_ENQUEUE_FN enqueue;
  VC_DEQUEUE_FN dequeue;
  VC_RELEASE_FN release;
} VC_HOST_CALLBACKS;

// The driver's record: first word 0 until the host has filled the four
// callback slots, then 1.
typedef struct {
  uintptr_t installed;
  VC_HOST_CALLBACKS callbacks;
} VC_HOST_RECORD;
static_assert(offsetof(VC_HOST_RECORD, callbacks) == sizeof(void*) && sizeof(VC_HOST_CALLBACKS) == 4 * sizeof(void*),
              "one native word, then four native callback slots");

extern VC_HOST_RECORD vc_hostg;

// An egress frame's header, as the host writes it (native order).
typedef struct {
  uint16_t marker;
  uint16_t seq;
  uint32_t timestamp;  // co-processor milliseconds
  uint32_t length;     // frame bytes after the header
} VC_EGRESS_HDR;
static_assert(sizeof(VC_EGRESS_HDR) == VC_EGRESS_HDR_SIZE, "egress header layout");

// An encoded frame's header, as the co-processor writes it (native order).
typedef struct {
  uint8_t frameType;  // 0 encoded by this co-processor, 1 decoded
  uint8_t marker;
  uint16_t seq;
  uint32_t timestamp;  // co-processor milliseconds
  uint32_t frameLength;
  uint32_t stream;
  uint32_t reserved[2];
} VC_FRAME_HDR;
static_assert(sizeof(VC_FRAME_HDR) == VC_FRAME_HDR_SIZE, "frame header layout");

// Takes the next egress frame of decoder stream through the callbacks:
// 1 when one was taken (and released), 0 when none waits, -1 when the
// stream is not a decoder stream or no callbacks are installed.
int vc_sendframe(int stream);

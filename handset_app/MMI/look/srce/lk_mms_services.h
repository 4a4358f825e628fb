// The MMS table: what the look engine reads and calls of the MMS module of
// the MMI (its lists, icons and viewer, and the bytes it shares with the
// look engine). The table starts with default entries that do the least
// their callers need: lists are empty, no icon changes, no picture decodes
// and the bytes start at 0. The MMS module binds its own at start
// (lk_BindMmsServices).
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

struct LkMmsServices {
  // The name and size texts of the n-th picture, melody or voice
  // recording, or null when out of range.
  const char* (*image_list_name)(uint16_t index);
  const char* (*melody_list_name)(uint16_t index);
  const char* (*voice_list_name)(uint16_t index);
  const char* (*image_list_size)(uint16_t index);
  const char* (*melody_list_size)(uint16_t index);
  const char* (*voice_list_size)(uint16_t index);
  // The icon of the n-th row: pictures 45 (44 for the one chosen on the
  // edit page), melodies 45, voice recordings 43.
  uint8_t (*image_list_icon)(uint16_t index);
  uint8_t (*melody_list_icon)(uint16_t index);
  uint8_t (*voice_list_icon)(uint16_t index);
  // 1 while an MMS retrieval is in progress.
  uint8_t (*retrieving_status)();
  // Sets or clears the memory-full look flag and updates the status icons.
  void (*control_memory_full_icon)();
  // Redraws the message-box icons.
  void (*update_msg_box_icon)();
  // Suspends (0) or resumes (1) the MMS viewer.
  void (*post_viewer_msg)(uint8_t resume);
  // Decodes a compressed picture frame into 16-bit screen pixels; 1 with
  // its width, height and frame period, 0 when it cannot.
  uint8_t (*convert_image_to_lcd)(const uint8_t* source, uint16_t* destination, uint16_t frame, uint8_t format,
                                  uint32_t size, uint16_t* width, uint16_t* height, uint16_t* period,
                                  uint8_t depth, uint8_t mode);
  // A message of the MMS process: 1 when it is an answer a waiting script
  // expects; the others are handed to process_message first.
  uint8_t (*check_reply_message)(uint16_t id);
  void (*process_message)(uint16_t id, const RtkMessage* message);
  // The MMS alert's step timer (one step, forced) and repetition timer
  // (flags, counters reset, the alert replayed).
  void (*alert_step)(uint8_t force);
  void (*alert_repeat)();
  // The next frame of the MMS module's animated GIF (its frame timer).
  void (*gif_frame_step)();
  // The next step of the MMS retrieving animation (animation kinds 17, 18).
  void (*retrieving_step)();
  // The voice state (0 idle, 1 recording, 2 playing), the MMS alert
  // setting and the MMS alert vibrations done.
  uint8_t* voice_state;
  uint8_t* alert_setting;
  uint8_t* vib_counter;
};

// The bound entries.
const LkMmsServices& lk_Mms();
// Binds the MMS module's entries (at start, before any script runs; a
// null entry keeps the default's); returns the entries bound before.
LkMmsServices lk_BindMmsServices(const LkMmsServices& entries);
// Puts the default entries back (tests).
void lk_ResetMmsServices();

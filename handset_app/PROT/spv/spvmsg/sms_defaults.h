// The least forms of the SMS messaging subsystem, which the program does
// not hold: what the look engine and the display toolkit read and call of
// the MMI SMS module, its mailbox and the message editor. Lists are empty,
// no picture loads, texts are absent and the bytes start at 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk.h"


// ---- MMI SMS module and mailbox ------------------------------------------------

// The mailbox (MMI/mbox defines these): the text of picture, melody
// or voice clip row n; null beyond the last.
const char* sms6_GetMboxImageName(uint16_t index);
const char* sms6_GetMboxMelodyName(uint16_t index);
const char* sms6_GetMboxVoiceName(uint16_t index);

// The 20-byte picture header the picture readers fill.
struct SmsImageHeader {
  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t height;
  uint32_t frame_size;
  uint32_t bit_size;
  uint16_t format;
  uint16_t period;
};
static_assert(sizeof(SmsImageHeader) == 20);
// The header of the fixed picture of a list row: an empty record beyond
// the picture count.
const SmsImageHeader* sms6_ReadFixedImageHeader(uint16_t row);
// The pixels of a picture frame loaded into the graphic buffer, or null.
const uint8_t* sms6_GetImageFrame(uint16_t row, uint32_t frame_size, uint16_t frame);
// SMS name lookup: the lookup byte (1 while the SMS store has entries
// without a name), the list selector (0 for list A), and per list (A, B)
// the first and last entry still to look up.
constexpr uint16_t kSmsPosUndefined = 0xFFFF;
extern uint8_t sms_NameLookupByte;
extern uint8_t sms_ListSelector;
extern uint16_t sms_LookupStart[2];
extern uint16_t sms_LookupEnd[2];
// The SMS module's one-shot title request: while the flag is not 0, the
// next screen title is the name of entry `sms_TitleEntry` of the streaming
// block, and the flag is cleared.
extern uint8_t sms_TitleRequest;
extern uint8_t sms_TitleEntry;
// The SMS module's streaming-service block: five profiles of 148 bytes
// (name, user id, password, server address, port, the flag of the profile
// in use), then a shared text and a big-endian number.
inline constexpr uint16_t kSmsStreamingBlock = eep::block::HEE_STREAMMING_SERVICE;
inline constexpr size_t kSmsStreamingProfiles = 5;
inline constexpr size_t kSmsStreamingProfileSize = 148;
inline constexpr size_t kSmsStreamingNameAt = 0, kSmsStreamingNameSize = 32;
inline constexpr size_t kSmsStreamingUserAt = 32, kSmsStreamingUserSize = 16;
inline constexpr size_t kSmsStreamingPasswordAt = 48, kSmsStreamingPasswordSize = 16;
inline constexpr size_t kSmsStreamingServerAt = 64, kSmsStreamingServerSize = 74;
inline constexpr size_t kSmsStreamingPortAt = 138, kSmsStreamingPortSize = 6;
inline constexpr size_t kSmsStreamingActiveAt = 144;
inline constexpr size_t kSmsStreamingSharedAt = 740, kSmsStreamingSharedSize = 74;
inline constexpr size_t kSmsStreamingNumberAt = 820;
// The speaker-phone mode the call and settings modules share with the
// SMS module (1 on); this form keeps 0.
extern uint8_t gv_SpeakerPhoneMode;
// The SMS alert setting and the SMS alert vibrations done.
extern uint8_t sms_AlertSetting;
extern uint8_t mmi_sms_vib_counter;

// ---- Message editor ------------------------------------------------------------

// Ends a send in the engine. (The editor's screens are restored by
// MMI/sms/tsn/tsn_adapter.h; the records exchanged with the engine are
// MMI/sms/sms_records.h's.)
void tsn_EndSend();

// ---- Mailbox --------------------------------------------------------------------

// Loads the mailbox slot headers (MMI/mbox): how many pictures and
// melodies it holds.
uint8_t sms6_LoadMailbox();
// The picture viewer's Mbox_DisplayImage: MMI/sms/sms_mbox_view.h.

// The details screen and the two-line edit buffer: MMI/sms/sms_mbox_view.h.
// The object chooser, the picture taken from the engine shown and the
// objects made for the engine live in MMI/sms/tsn (tsn_chooser.h).

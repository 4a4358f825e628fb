// What the menu, list, report and image code of the display toolkit reads
// and calls of the subsystems outside the look engine (SMS and mailbox,
// MMS, browser, directory, organizer, melody process, call module), in one
// place, each in the least form its callers need: lists are empty, no
// picture loads, no icon changes, texts are absent and the byte values
// start at 0. The directory search answers with its error at once, so
// that a name lookup that waits for it ends.
#pragma once

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/mel/mel.h"

#include <cstddef>
#include <cstdint>

// ---- SMS and mailbox ---------------------------------------------------------

// The display text of entry `index` of SMS list `source`, or null.
const char* sms3_GetListEntryText(uint8_t source, uint16_t index);
// The file names of mailbox picture, melody or voice clip n; null beyond
// the last.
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
// The first 20 bytes of stored picture n (zero when there is none).
const uint8_t* sms6_ReadMboxImageHeader(uint16_t picture);
// The pixels of a picture frame loaded into the graphic buffer, or null.
const uint8_t* sms6_GetImageFrame(uint16_t row, uint32_t frame_size, uint16_t frame);
const uint8_t* sms6_LoadMboxImage(uint16_t picture, uint32_t size, uint16_t frame);
// SMS name lookup: the lookup byte (1 while the SMS store has entries
// without a name), the list selector (0 for list A), and per list (A, B)
// the first and last entry still to look up.
constexpr uint16_t kSmsPosUndefined = 0xFFFF;
constexpr size_t kSmsLookupNumberSize = 23;
extern uint8_t sms_NameLookupByte;
extern uint8_t sms_ListSelector;
extern uint16_t sms_LookupStart[2];
extern uint16_t sms_LookupEnd[2];
// The first entry of list `list` from *start to end that still needs a
// name: true with *start on it and its number (at most 22 characters) in
// `number`.
bool sms3_FindNextListEntry(uint8_t list, uint16_t* start, uint16_t end, char (&number)[kSmsLookupNumberSize]);
// Records that entry `index` of list `list` has no name in the phonebook.
void sms3_SetListEntryNoName(uint8_t list, uint16_t index);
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
// The message editor's header band.
void tsn_DrawEditorHeader();
// The message editor's title bar (size counter, style indicators).
void tsn_DrawEditorTitle(uint8_t mode);
// Ends the message editor's client session.
void tsn_CloseClient();
// The title again (the size recomputed when asked), the engine's refresh
// event, and the softkeys of the message editor's type 34.
void tsn_RefreshTitle(uint8_t recompute, uint8_t);
void tsn_SendRefreshEvent();
void tsn_UpdateEditSoftkeys();
// The bottom band with the "%d/%d" counter of the SMS module.
void sms_DrawCountBar(uint16_t current, uint16_t total);

// ---- MMS -------------------------------------------------------------------------

// The name and size texts of the n-th picture, melody or voice recording,
// or null when out of range.
const char* mms_GetImageListName(uint16_t index);
const char* mms_GetMelodyListName(uint16_t index);
const char* mms_GetVoiceListName(uint16_t index);
const char* mms_GetImageListSize(uint16_t index);
const char* mms_GetMelodyListSize(uint16_t index);
const char* mms_GetVoiceListSize(uint16_t index);
// The icon of the n-th row: pictures 45 (44 for the one chosen on the edit
// page), melodies 45, voice recordings 43.
uint8_t mms_GetImageListIndex(uint16_t index);
uint8_t mms_GetMelodyListIndex(uint16_t index);
uint8_t mms_GetVoiceListIndex(uint16_t index);
// 1 while an MMS retrieval is in progress.
uint8_t mms3_13GetRetrievingStatus();
// Sets or clears the memory-full look flag and updates the status icons.
void mms3_116ControlMemoryFullIcon();
// Redraws the message-box icons.
void mms3_90UpdateMsgBoxIcon();
// Decodes a compressed picture frame into 16-bit screen pixels; 1 with
// its width, height and frame period, 0 when it cannot.
uint8_t mmsdal1_17ConvertImageToLcd(const uint8_t* source, uint16_t* destination, uint16_t frame, uint8_t format,
                                    uint32_t size, uint16_t* width, uint16_t* height, uint16_t* period,
                                    uint8_t depth, uint8_t mode);
// MMS alert vibrations done.
extern uint8_t mmi_mms_vib_counter;
// SMS alert vibrations done, and the byte that is 1 while an alert
// preview vibrates.
extern uint8_t mmi_sms_vib_counter;
extern uint8_t mmi_vib_on_flag;

// ---- Browser -----------------------------------------------------------------------

// A text form of item `item` of connection profile `profile` (never null).
const char* wap1_0ReadEeprom(uint8_t item, uint8_t profile);
// The script the context manager starts when a stored browser screen
// comes back.
constexpr const char* kWapReactivateBrowserScript = "mcc_wap_reactivate_browser";

// ---- Directory and organizer -----------------------------------------------------------

// Cuts a UTF-8 text in place to fit `width` pixels in `font`, ending it
// in "..." when it was cut.
void dir2_FitTextWithEllipsis(char* text, uint16_t width, uint8_t font);
// Tells the organizer which field of the conversion screen is edited.
void org_SetEditOption(uint8_t field);
// Converts an amount between two units of a category into `out`; false
// when no conversion is known (the organizer holds the rates and factors).
bool org_ConvertUnits(uint8_t category, uint8_t from, uint8_t to, const char* amount, char* out, unsigned size);

// ---- Melody process ------------------------------------------------------------------

// The melody process's functions and data (UserMelodyList,
// gv_DspMelodyList, gv_MMSSoundFileName) are mel.h's. The number of
// built-in melodies and the byte that is non-zero while the vibrator runs:
extern uint16_t gv_BuiltInMelodyCount;
extern uint8_t gv_MelodyVibratorOn;
// 1 while the volume keys change the volume of a playing melody.
extern uint8_t gv_MelodyVolumeChange;


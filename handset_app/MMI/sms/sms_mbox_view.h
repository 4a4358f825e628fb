// The mailbox's picture viewer: a stored picture or an MMS image centred
// in the picture area with its name as title, its position in the list
// and the softkey of the list it was opened from; an animation steps on
// MMI_MBOX_ANIM_TIMER. Runs on the MMI task.
#pragma once

#include <cstdint>

// List kinds of Mbox_DisplayImage: the EMS picture and animation lists
// and the whole picture list to choose from (softkey "OK"), the whole
// picture list to manage (softkey "Options"); other kinds draw only the
// title.
inline constexpr uint16_t kMboxListEms = 0, kMboxListChoose = 1, kMboxListManage = 2;

// Picture list row n (stored pictures first, then the MMS images) drawn
// at the viewer's current frame: false when there is none.
bool Mbox_DisplayImage(uint16_t row, uint16_t kind = kMboxListChoose);
// MMS image n drawn with its title, position and softkey ("Select" when
// select is 1, else "Options"); false when it cannot be shown.
bool sms6_DisplayMmsImage(uint16_t index, uint8_t select);
// MMI_MBOX_ANIM_TIMER expired: the next frame of the picture on show.
void sms_MboxAnimationStep();
// The viewer's frame counter back to the first frame, its timer stopped.
void sms_MboxViewerReset();

// The details screen: its rows from the first shown, 15 pixels apart
// from y 20, label and value texts, with a scrollbar; refreshed.
struct MboxDetails;
void sms6_DrawDetails(const MboxDetails* details);
// The edit buffer reset to "first\nsecond suffix\n" (suffix appended to
// the second text).
void sms6_SetTwoLineEditBuffer(const char* first, const char* second, const char* suffix);

// The SMS module's tests on the mailbox: what its picture, melody and
// voice lists hold, what the selected row is and what the typed name
// would clash with.
#pragma once

#include <cstdint>

namespace sms {

// The sound delete selection: the voice clips' and the melodies' bits.
inline constexpr uint8_t kSoundDeleteVoice = 0x02, kSoundDeleteMelody = 0x04;

// The answer of mailbox test `test` with operand att3 into *result; false
// for a test that is not the mailbox's.
bool sms_MailboxCondition(uint16_t test, uint16_t att3, uint8_t* result);

// The mailbox counts the module keeps: the animation list (0), the EMS
// picture list (1) and the EMS melody list (2), rebuilt.
void sms_RefreshMailboxCount(uint8_t which);
void sms_RefreshMailboxCounts();

}  // namespace sms

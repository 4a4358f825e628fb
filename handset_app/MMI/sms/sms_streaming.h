// The streaming-service profiles of settings block 0x1503 as the SMS
// module's screens edit them: five profiles (name, user id, password,
// server address, port, the active flag), a shared text, a shared number
// and five selection flags. The module holds a copy of the block; changes
// are saved from it, or kept in memory only when a step asks. MMI task.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sms {

// The block read again into the module's copy (at start and for tests).
void StreamingReload();
// The profile in use and the profile being edited.
uint8_t StreamingInUse();
void StreamingSetEdited(uint8_t profile);
// Field n of the profile being edited as text (0 name, 1 server, 2 port,
// 3 shared text, 4 user id, 5 password, 6 the shared number in decimal);
// the password is never given out: "".
void StreamingField(uint8_t field, char* out, size_t size);
// Field n of the profile being edited := text (an empty text leaves it),
// 6 the shared number from decimal text; saved.
void StreamingSetField(uint8_t field, const char* text);
// The selection flags: mode 0 all set, 1..5 flag n set, 6 all cleared;
// saved. The selection mask: all 0x3F, none 0, else bit n for flag n.
void StreamingSetSelection(uint16_t mode);
uint8_t StreamingSelectionMask();
// Profile switching (0 reset to profile 0 from its stored number, 1 the
// previous profile with a server address, saved, 2 the next one, in
// memory only, 3 the first active profile in use) and its result.
void StreamingSwitch(uint8_t how);
uint8_t StreamingSwitchResult();
// The first profile with a server address becomes the profile in use.
void StreamingUseFirstWithServer();
// An active profile becomes the one in use and the only active one
// (saved): false when none is active.
bool StreamingTakeActive();
// Whether the profile in use has no server address.
bool StreamingInUseHasNoServer();
// The five names (32 characters) and the in-use profile's details with
// its password as asterisks.
const char* StreamingName(uint8_t profile);
void StreamingDetails(char* out, size_t size);

}  // namespace sms

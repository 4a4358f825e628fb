// The phonebook server's debug-shell commands: "pbsave NAME NUMBER" sends a
// save request of a new contact to the server, "pbexport" and "pbimport"
// write and read /home/contacts.txt.
#pragma once

#include <cstdint>

#include "handset_app/SMP/smpb/smpb.h"

// A new contact of list 0 with one number (in slot 0), as a save request
// carries it; false when the name or the number does not fit.
bool smb_MakeContact(const char* name, const char* number, SmartRecord* record);
// Sends MAPI_SMPB_SAVE_REQ of a new contact from instance 1 of the server,
// whose state after the start-up scan takes the answer; false when the
// contact does not fit or no block could be had.
bool smb_SendDebugSave(const char* name, const char* number);
// Adds the commands to the console and the debug shell.
void smb_AddConsoleCommands();

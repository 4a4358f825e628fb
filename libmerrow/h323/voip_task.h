// Start of the call-manager library's threads, and the debug-shell task.
#pragma once

extern "C" {

// Installs the media sockets' QoS operations and starts the library's
// threads: the debug-shell task. Returns 0, or -1 (logged, and the phone
// restarted) when the shell task cannot start.
int VoIPTask_Start_h323(void);

// The debug-shell task: accounts, prompt, the modules' registrations, then
// the shell on the "unix" transport. Never returns while the shell runs.
void* tCmdTask(void* arg);

// The H.323 layer's shell entries: the queue-trace switches.
int mHCM_CmdAdd(void);

}  // extern "C"

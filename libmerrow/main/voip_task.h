// Start of the call-manager library's threads: the main task h323Main,
// the audio task, the QoS task and the debug-shell task.
#pragma once

extern "C" {

// Installs the media sockets' QoS operations, then starts h323Main,
// tAudio, tQos and tCmdTask, detached, first-in first-out. A thread that
// cannot start is logged and the phone restarted. 0, or -1 when a thread
// did not start.
int VoIPTask_Start_h323(void);

// The debug-shell task: accounts, prompt, the modules' registrations, then
// the shell on the "unix" transport. Returns after mCMD_Stop.
void* tCmdTask(void* arg);

// Asks every thread of the library to end and wakes its waits (the end of
// the program and of tests).
void VoIPTask_Stop_h323(void);

}  // extern "C"

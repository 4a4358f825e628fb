// Bringing the board up and down inside a program: starts the control
// socket (the devices are registered by platform/devices), and the board
// reset.
#pragma once

#include <functional>
#include <string>

namespace plat::board {

// Called once by the platform start-up, after the root folder is set.
// Both are idempotent.
bool StartBoard(std::string* err);
void StopBoard();

// What a board reset (watchdog expiry or forced reset) does; `why` is
// "expired" or "forced". The default, also restored by an empty function,
// calls plat::os::RequestReboot().
void SetBoardResetHook(std::function<void(const char* why)> hook);
// Resets the board: the hook, or the reboot request.
void ResetBoard(const char* why);

}  // namespace plat::board

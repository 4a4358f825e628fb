// Bringing the board up and down inside a program: registers the board's
// devices, starts the control socket.
#pragma once

#include <string>

namespace plat::board {

// Called once by the platform start-up, after the root folder is set.
bool StartBoard(std::string* err);
void StopBoard();

}  // namespace plat::board

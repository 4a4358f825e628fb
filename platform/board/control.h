// The board control socket: a Unix stream socket under the root folder
// (/run/board.sock) through which tools and tests drive the board. One
// command line per request ("press 5", "watchdog status", ...); the answer is
// zero or more text lines, then "OK" or "ERR <reason>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::board {

struct ControlReply {
  bool ok = true;
  std::string error;               // reason when !ok
  std::vector<std::string> lines;  // text lines before OK
  // Done once the reply is on its way (a reset that ends the program must
  // not take the answer with it).
  std::function<void()> then;
};

using ControlHandler = std::function<ControlReply(const std::vector<std::string>& args)>;

// Devices register their commands ("watchdog", "lcd", ...); args[0] is the
// command word itself.
void RegisterControlCommand(const std::string& word, const std::string& help, ControlHandler h);
// Runs one command line as the socket would (also used by tests in-process).
ControlReply RunControlCommand(const std::string& line);

// Helpers for command handlers.
ControlReply ControlError(std::string reason);
// A decimal or 0x-hex number, the whole word, without overflow.
bool ParseUnsigned(const std::string& s, uint64_t* out);
// Splits a command line into words on spaces; double quotes group ("a b").
bool SplitCommandLine(const std::string& line, std::vector<std::string>* words, std::string* err);

// Reply bytes one client may leave unread; a client whose replies would
// pass it is dropped (and the drop logged), the others are served on.
inline constexpr size_t kMaxClientPending = 256 * 1024;
// The most reply bytes one client has left unread since the server started.
size_t ControlPendingPeak();

// Host path of the socket.
std::string ControlSocketPath();
// Starts and stops the socket server thread.
bool StartControlServer(std::string* err);
void StopControlServer();

}  // namespace plat::board

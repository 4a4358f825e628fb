/*
 * Keeps a flag so that repeated starts and stops reach the control server once, and sends a board
 * reset to the installed hook or else to a reboot request; resets use their own mutex, not the one
 * held while the server starts or stops.
 */
#include "platform/board/board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/board/control.h"
#include "platform/board/device.h"
#include "platform/os/os.h"

namespace plat::board {
namespace {

std::mutex g_mu;
bool g_started = false;

std::mutex g_hook_mu;
std::function<void(const char*)> g_hook;

}  // namespace

bool StartBoard(std::string* err) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_started) return true;
  std::string why;
  // On failure g_started stays false, so a later call tries again.
  if (!StartControlServer(&why)) {
    if (err) *err = "board: control socket: " + why;
    return false;
  }
  g_started = true;
  return true;
}

void StopBoard() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_started) return;
  StopControlServer();
  g_started = false;
}

void SetBoardResetHook(std::function<void(const char* why)> hook) {
  std::lock_guard<std::mutex> lk(g_hook_mu);
  g_hook = std::move(hook);
}

void ResetBoard(const char* why) {
  std::function<void(const char*)> hook;
  {
    // Only the copy is made under the lock: a hook that calls SetBoardResetHook would otherwise
    // deadlock.
    std::lock_guard<std::mutex> lk(g_hook_mu);
    hook = g_hook;
  }
  if (hook) {
    hook(why);
  } else if (plat::os::RequestReboot() != 0) {
    std::fprintf(stderr, "board: reboot request failed: %s\n", std::strerror(errno));
  }
}

}  // namespace plat::board

#include "platform/board/board.h"

#include <memory>
#include <mutex>

#include "platform/board/control.h"
#include "platform/board/device.h"
#include "platform/board/watchdog.h"

namespace plat::board {
namespace {

std::mutex g_mu;
bool g_started = false;
std::shared_ptr<WatchdogDevice> g_watchdog;

}  // namespace

bool StartBoard(std::string* err) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_started) return true;
  auto wd = std::make_shared<WatchdogDevice>();
  if (!RegisterDevice(wd)) {
    if (err) *err = std::string("board: ") + WatchdogDevice::kNode + " is already registered";
    return false;
  }
  RegisterWatchdogCommands();
  std::string why;
  if (!StartControlServer(&why)) {
    UnregisterDevice(WatchdogDevice::kNode);
    if (err) *err = "board: control socket: " + why;
    return false;
  }
  g_watchdog = std::move(wd);
  g_started = true;
  return true;
}

void StopBoard() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_started) return;
  StopControlServer();
  g_watchdog->Disable();  // no reset of a board that is down
  UnregisterDevice(WatchdogDevice::kNode);
  g_watchdog.reset();
  g_started = false;
}

}  // namespace plat::board

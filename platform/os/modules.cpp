// insmod and rmmod: handed to the loader platform/kernel installs.
#include <cerrno>
#include <mutex>

#include "platform/os/os.h"

namespace plat::os {
namespace {

std::mutex g_mod_mu;
ModuleLoader g_load;
ModuleUnloader g_unload;

}  // namespace

void SetModuleLoader(ModuleLoader load, ModuleUnloader unload) {
  std::lock_guard<std::mutex> lk(g_mod_mu);
  g_load = std::move(load);
  g_unload = std::move(unload);
}

int ModuleLoad(const std::string& name, const std::string& args) {
  ModuleLoader load;
  {
    std::lock_guard<std::mutex> lk(g_mod_mu);
    load = g_load;
  }
  if (!load) return -ENOSYS;
  return load(name, args);
}

int ModuleUnload(const std::string& name) {
  ModuleUnloader unload;
  {
    std::lock_guard<std::mutex> lk(g_mod_mu);
    unload = g_unload;
  }
  if (!unload) return -ENOSYS;
  return unload(name);
}

}  // namespace plat::os

#include "platform/kernel/module_table.h"

#include <dlfcn.h>

#include "platform/kernel/internal.h"

namespace plat::kernel::detail {

Loader& L() {
  static Loader* l = new Loader();
  return *l;
}

// ---- ownership -------------------------------------------------------------------

std::string ModuleOf(const void* addr) {
  Dl_info di{};
  if (addr == nullptr || dladdr(addr, &di) == 0 || di.dli_fname == nullptr) return "";
  std::lock_guard<std::mutex> lk(L().mu);
  for (auto& [name, m] : L().loaded) {
    if (m->lname == di.dli_fname) return name;
  }
  return "";
}

bool ModuleGet(const std::string& module) {
  if (module.empty()) return true;
  std::lock_guard<std::mutex> lk(L().mu);
  auto it = L().loaded.find(module);
  if (it == L().loaded.end() || it->second->state == Module::State::kGoing) return false;
  ++it->second->refs;
  return true;
}

void ModulePut(const std::string& module) {
  if (module.empty()) return;
  std::lock_guard<std::mutex> lk(L().mu);
  auto it = L().loaded.find(module);
  if (it != L().loaded.end() && it->second->refs > 0) --it->second->refs;
}

}  // namespace plat::kernel::detail

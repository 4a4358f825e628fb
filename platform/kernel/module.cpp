// The module loader: insmod, rmmod and lsmod over dlopen.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/module_table.h"
#include "platform/os/os.h"

namespace plat::kernel {
namespace detail {
namespace {

constexpr auto kThreadStopLimit = std::chrono::seconds(5);

// The module whose library this thread is opening (or whose parameters it
// is setting).
thread_local Module* t_loading = nullptr;

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 55) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string ModuleDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadModule), &info) != 0 && info.dli_fname != nullptr) {
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) return slash == 0 ? "/" : p.substr(0, slash);
  }
  return ".";
}

std::string Demangle(const std::string& sym) {
  int status = 0;
  char* d = abi::__cxa_demangle(sym.c_str(), nullptr, nullptr, &status);
  if (d == nullptr) return sym;
  std::string out = status == 0 ? d : sym;
  std::free(d);
  return out;
}

int OpenError(const std::string& name, const char* err) {
  std::string e = err != nullptr ? err : "cannot open";
  static const std::string kUndefined = "undefined symbol: ";
  size_t at = e.find(kUndefined);
  if (at != std::string::npos) {
    std::string sym = e.substr(at + kUndefined.size());
    sym = sym.substr(0, sym.find_first_of(" \t\n,"));
    printk(KERN_WARNING "%s: Unknown symbol %s\n", name.c_str(), Demangle(sym).c_str());
    return -ENOENT;
  }
  printk(KERN_ERR "%s: %s\n", name.c_str(), e.c_str());
  return -ENOEXEC;
}

// The global symbols a library needs from elsewhere, from its file.
std::vector<std::string> UndefinedSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  const size_t size = img.size();
  Elf64_Ehdr eh;
  if (size < sizeof eh) return out;
  std::memcpy(&eh, img.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > size ||
      eh.e_shnum > (size - eh.e_shoff) / sizeof(Elf64_Shdr)) {
    return out;
  }
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, img.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    return sh;
  };
  auto inside = [&](const Elf64_Shdr& sh) { return sh.sh_offset <= size && sh.sh_size <= size - sh.sh_offset; };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM || !inside(sh) || sh.sh_link >= eh.e_shnum) continue;
    Elf64_Shdr str = section(sh.sh_link);
    if (!inside(str)) continue;
    const char* strings = img.data() + str.sh_offset;
    for (size_t j = 0; j < sh.sh_size / sizeof(Elf64_Sym); ++j) {
      Elf64_Sym s;
      std::memcpy(&s, img.data() + sh.sh_offset + j * sizeof s, sizeof s);
      if (s.st_shndx != SHN_UNDEF || s.st_name == 0 || s.st_name >= str.sh_size) continue;
      if (ELF64_ST_BIND(s.st_info) != STB_GLOBAL) continue;
      out.emplace_back(strings + s.st_name, strnlen(strings + s.st_name, str.sh_size - s.st_name));
    }
  }
  return out;
}

// The loaded modules that define a symbol the library of mod needs.
std::vector<std::string> UsedModules(const Module& mod) {
  std::vector<std::shared_ptr<Module>> others;
  {
    std::lock_guard<std::mutex> lk(L().mu);
    for (auto& [name, m] : L().loaded) {
      if (m.get() != &mod) others.push_back(m);
    }
  }
  std::vector<std::string> out;
  if (others.empty()) return out;
  std::vector<std::string> needed = UndefinedSymbols(mod.path);
  for (auto& m : others) {
    for (const std::string& sym : needed) {
      void* p = dlsym(m->handle, sym.c_str());
      Dl_info di{};
      if (p != nullptr && dladdr(p, &di) != 0 && di.dli_fname != nullptr && m->lname == di.dli_fname) {
        out.push_back(m->name);
        break;
      }
    }
  }
  return out;
}

// A library that stayed mapped keeps the bindings of its first load: each
// must still lead into a loaded module, not into one since unloaded.
int CheckResidentBindings(const Module& mod) {
  std::vector<std::string> unloaded;
  {
    std::lock_guard<std::mutex> lk(L().mu);
    for (auto& [name, m] : L().resident) {
      if (m.get() != &mod) unloaded.push_back(m->lname);
    }
  }
  if (unloaded.empty()) return 0;
  for (const std::string& sym : UndefinedSymbols(mod.path)) {
    void* p = dlsym(RTLD_DEFAULT, sym.c_str());
    Dl_info di{};
    if (p == nullptr || dladdr(p, &di) == 0 || di.dli_fname == nullptr) continue;
    if (std::find(unloaded.begin(), unloaded.end(), di.dli_fname) != unloaded.end()) {
      printk(KERN_WARNING "%s: Unknown symbol %s\n", mod.name.c_str(), Demangle(sym).c_str());
      return -ENOENT;
    }
  }
  return 0;
}

// "name=value name2="a b" flag": sets each named parameter of mod.
int SetParams(Module& mod, const std::string& args) {
  for (Param& p : mod.params) std::memcpy(p.var, p.initial.data(), p.size);
  mod.strings.clear();
  size_t i = 0;
  const size_t n = args.size();
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (i < n) {
    while (i < n && space(args[i])) ++i;
    if (i == n) break;
    size_t start = i;
    while (i < n && !space(args[i]) && args[i] != '=') ++i;
    std::string key = args.substr(start, i - start);
    bool has_value = i < n && args[i] == '=';
    std::string value;
    if (has_value) {
      ++i;
      if (i < n && args[i] == '"') {
        size_t close = args.find('"', i + 1);
        if (close == std::string::npos) {
          printk(KERN_ERR "%s: unterminated quote in parameter `%s'\n", mod.name.c_str(), key.c_str());
          return -EINVAL;
        }
        value = args.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        size_t vstart = i;
        while (i < n && !space(args[i])) ++i;
        value = args.substr(vstart, i - vstart);
      }
    }
    auto it = std::find_if(mod.params.begin(), mod.params.end(), [&](const Param& p) { return p.name == key; });
    if (it == mod.params.end()) {
      printk(KERN_WARNING "%s: Unknown parameter `%s'\n", mod.name.c_str(), key.c_str());
      return -ENOENT;
    }
    t_loading = &mod;
    int r = it->set(has_value ? value.c_str() : nullptr, it->var);
    t_loading = nullptr;
    if (r != 0) {
      printk(KERN_ERR "%s: `%s' invalid for parameter `%s'\n", mod.name.c_str(), value.c_str(), key.c_str());
      return r;
    }
  }
  return 0;
}

// Closes the library; keeps the record when the library stays mapped.
void CloseLibrary(const std::shared_ptr<Module>& mod) {
  if (mod->handle != nullptr) dlclose(mod->handle);
  mod->handle = nullptr;
  void* again = dlopen(mod->path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
  if (again == nullptr) return;
  dlclose(again);
  std::lock_guard<std::mutex> lk(L().mu);
  L().resident[mod->name] = mod;
}

void Forget(const std::string& name) {
  std::lock_guard<std::mutex> lk(L().mu);
  L().loaded.erase(name);
  auto& order = L().order;
  order.erase(std::remove(order.begin(), order.end(), name), order.end());
}

bool ParseSigned(const char* val, long long lo, long long hi, long long* out) {
  if (val == nullptr || *val == '\0') return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(val, &end, 0);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseUnsigned(const char* val, unsigned long long hi, unsigned long long* out) {
  if (val == nullptr || *val == '\0' || *val == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(val, &end, 0);
  if (errno != 0 || *end != '\0' || v > hi) return false;
  *out = v;
  return true;
}

template <class T>
int SetSigned(const char* val, void* var) {
  long long v;
  if (!ParseSigned(val, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &v)) return -EINVAL;
  *static_cast<T*>(var) = static_cast<T>(v);
  return 0;
}

template <class T>
int SetUnsigned(const char* val, void* var) {
  unsigned long long v;
  if (!ParseUnsigned(val, std::numeric_limits<T>::max(), &v)) return -EINVAL;
  *static_cast<T*>(var) = static_cast<T>(v);
  return 0;
}

// Null (a bare name) means true.
int ParseBool(const char* val, bool* out) {
  if (val == nullptr) {
    *out = true;
    return 0;
  }
  std::string v = val;
  if (v == "1" || v == "y" || v == "Y") {
    *out = true;
  } else if (v == "0" || v == "n" || v == "N") {
    *out = false;
  } else {
    return -EINVAL;
  }
  return 0;
}

struct InstallLoader {
  InstallLoader() { os::SetModuleLoader(LoadModule, UnloadModule); }
} g_install_loader;

}  // namespace

// ---- registrars --------------------------------------------------------------

ModuleInitRegistrar::ModuleInitRegistrar(int (*fn)()) {
  if (t_loading != nullptr) t_loading->init = fn;
}

ModuleExitRegistrar::ModuleExitRegistrar(void (*fn)()) {
  if (t_loading != nullptr) t_loading->exit = fn;
}

ModuleParamRegistrar::ModuleParamRegistrar(const char* name, void* var, size_t size, ParamSet set) {
  if (t_loading == nullptr) return;
  const auto* bytes = static_cast<const unsigned char*>(var);
  t_loading->params.push_back(Param{name, var, size, set, std::vector<unsigned char>(bytes, bytes + size)});
}

int ParamSetInt(const char* val, void* var) { return SetSigned<int>(val, var); }
int ParamSetUint(const char* val, void* var) { return SetUnsigned<unsigned int>(val, var); }
int ParamSetLong(const char* val, void* var) { return SetSigned<long>(val, var); }
int ParamSetUlong(const char* val, void* var) { return SetUnsigned<unsigned long>(val, var); }
int ParamSetShort(const char* val, void* var) { return SetSigned<short>(val, var); }
int ParamSetUshort(const char* val, void* var) { return SetUnsigned<unsigned short>(val, var); }

int ParamSetBool(const char* val, void* var) {
  bool b;
  if (ParseBool(val, &b) != 0) return -EINVAL;
  *static_cast<bool*>(var) = b;
  return 0;
}

int ParamSetBoolInt(const char* val, void* var) {
  bool b;
  if (ParseBool(val, &b) != 0) return -EINVAL;
  *static_cast<int*>(var) = b ? 1 : 0;
  return 0;
}

int ParamSetCharp(const char* val, void* var) {
  if (val == nullptr || t_loading == nullptr) return -EINVAL;
  t_loading->strings.emplace_back(val);
  *static_cast<char**>(var) = t_loading->strings.back().data();
  return 0;
}

}  // namespace detail

using detail::L;
using detail::Module;

int LoadModule(const std::string& name, const std::string& args) {
  if (!detail::ValidName(name)) return -EINVAL;
  std::lock_guard<std::mutex> one(L().load_mu);
  {
    std::lock_guard<std::mutex> lk(L().mu);
    if (L().loaded.count(name) != 0) return -EEXIST;
  }
  std::string path = detail::ModuleDir() + "/lib" + name + ".so";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -ENOENT;

  std::shared_ptr<Module> mod;
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
  if (h != nullptr) {
    {
      std::lock_guard<std::mutex> lk(L().mu);
      auto it = L().resident.find(name);
      if (it != L().resident.end()) {
        mod = it->second;
        L().resident.erase(it);
        mod->handle = h;
      }
    }
    if (mod == nullptr) {
      dlclose(h);
      printk(KERN_ERR "%s: already part of the program\n", name.c_str());
      return -EEXIST;
    }
    if (int r = detail::CheckResidentBindings(*mod)) {
      detail::CloseLibrary(mod);
      return r;
    }
  } else {
    mod = std::make_shared<Module>();
    mod->name = name;
    mod->path = path;
    detail::t_loading = mod.get();
    dlerror();
    h = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    detail::t_loading = nullptr;
    if (h == nullptr) return detail::OpenError(name, dlerror());
    mod->handle = h;
    struct link_map* lm = nullptr;
    if (dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm != nullptr && lm->l_name != nullptr) mod->lname = lm->l_name;
  }

  int r = detail::SetParams(*mod, args);
  if (r != 0) {
    detail::CloseLibrary(mod);
    return r;
  }
  mod->uses = detail::UsedModules(*mod);
  mod->state = Module::State::kComing;
  mod->refs = 0;
  {
    std::lock_guard<std::mutex> lk(L().mu);
    L().loaded[name] = mod;
    L().order.push_back(name);
  }
  if (mod->init != nullptr) {
    r = mod->init();
    if (r != 0) {
      detail::Forget(name);
      detail::FreeModuleIrqs(name);
      if (detail::StopWaitModuleThreads(name, detail::kThreadStopLimit)) detail::CloseLibrary(mod);
      return r;
    }
  }
  std::lock_guard<std::mutex> lk(L().mu);
  mod->state = Module::State::kLive;
  return 0;
}

int UnloadModule(const std::string& name) {
  std::lock_guard<std::mutex> one(L().load_mu);
  std::shared_ptr<Module> mod;
  {
    std::lock_guard<std::mutex> lk(L().mu);
    auto it = L().loaded.find(name);
    if (it == L().loaded.end()) return -ENOENT;
    mod = it->second;
    for (auto& [other, m] : L().loaded) {
      if (std::find(m->uses.begin(), m->uses.end(), name) != m->uses.end()) {
        printk(KERN_WARNING "%s: in use by %s\n", name.c_str(), other.c_str());
        return -EBUSY;
      }
    }
    if (mod->refs > 0) {
      printk(KERN_WARNING "%s: in use (%d open)\n", name.c_str(), mod->refs);
      return -EBUSY;
    }
    if (mod->init != nullptr && mod->exit == nullptr) {
      printk(KERN_WARNING "%s: has no exit, cannot be unloaded\n", name.c_str());
      return -EBUSY;
    }
    mod->state = Module::State::kGoing;
  }
  if (mod->exit != nullptr) mod->exit();
  detail::Forget(name);
  detail::FreeModuleIrqs(name);
  if (!detail::StopWaitModuleThreads(name, detail::kThreadStopLimit)) {
    printk(KERN_ERR "%s: kept in memory, its threads still run\n", name.c_str());
    return 0;
  }
  detail::CloseLibrary(mod);
  return 0;
}

std::vector<std::string> LoadedModules() {
  std::lock_guard<std::mutex> lk(L().mu);
  return L().order;
}

}  // namespace plat::kernel

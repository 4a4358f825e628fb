// The table of loaded modules, below the loader: the interrupt and thread
// code asks it which module owns a piece of code and pins that module,
// and the loader, which cleans both up at unload, fills it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kmodule.h"
#include "platform/kernel/loader.h"

namespace plat::kernel::detail {

struct Param {
  std::string name;
  void* var;
  size_t size;
  ParamSet set;
  std::vector<unsigned char> initial;  // the value before any load set it
};

struct Module {
  enum class State { kComing, kLive, kGoing };

  std::string name;
  std::string path;
  std::string lname;  // the library's name in the link map (as dladdr reports it)
  void* handle = nullptr;
  int (*init)() = nullptr;
  void (*exit)() = nullptr;
  std::vector<Param> params;
  std::deque<std::string> strings;  // values of charp parameters
  std::vector<std::string> uses;    // loaded modules whose symbols it binds
  State state = State::kComing;
  int refs = 0;
};

struct Loader {
  std::mutex load_mu;  // one insmod or rmmod at a time
  std::mutex mu;       // the tables below
  std::map<std::string, std::shared_ptr<Module>> loaded;
  std::vector<std::string> order;
  // Unloaded modules whose library stayed mapped: reopening it runs no
  // registrar again, so their registrations are kept for the next load.
  std::map<std::string, std::shared_ptr<Module>> resident;
};

Loader& L();


}  // namespace plat::kernel::detail

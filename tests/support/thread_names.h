// The names of the calling process's threads, as the kernel shows them
// (15 characters at most).
#pragma once

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

namespace handset_testing {

inline std::set<std::string> ThreadNames() {
  std::set<std::string> names;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  closedir(d);
  return names;
}

}  // namespace handset_testing

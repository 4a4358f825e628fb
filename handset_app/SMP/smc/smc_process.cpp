// The start-up read of a folder of record files.
#include "handset_app/SMP/smc/smc_process.h"

#include <dirent.h>
#include <unistd.h>

#include "platform/fs/root_fs.h"

void smc_ReadFolderFiles(const std::string& folder, size_t max_size,
                         const std::function<void(const uint8_t* bytes, size_t length)>& each) {
  const int fd = plat::fs::OpenDir(folder);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string text;
    if (plat::fs::ReadFile(prefix + e->d_name, &text, max_size + 1) < 0) continue;
    each(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  closedir(dir);
}

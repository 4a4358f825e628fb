// libmerrow binds by name, at load, to the services that the program
// exports: the log call reaches the program's orvex_syslog and the system
// log; the shell task's registration list holds the program's
// mCMD_NetworkInit and mCMD_PlatformInit.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "handset_app/kld_main/exported_services.h"
#include "handset_app/syslog/syslog.h"
#include "libmerrow/foundation/merrow_log.h"
#include "libmerrow/main/voip_task.h"
#include "libmerrow/shell/cmd_shell.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace {

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    SyslogdStart(LOG_DEBUG, 0, nullptr);
    ASSERT_TRUE(plat::os::SyslogdRunning());
  }
  void TearDown() override { SyslogdStop(); }
  handset_testing::TempRoot root_{"binding-test"};
};

// The address libmerrow's relocation for `name` holds now (its GOT slot,
// or the pointer in its data), found from the relocation tables of the
// library file.
void* BoundAddress(void* handle, const char* name) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  int fd = open(map->l_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  fstat(fd, &st);
  void* mem = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mem == MAP_FAILED) return nullptr;
  const auto* base = static_cast<const unsigned char*>(mem);
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
  void* found = nullptr;
  for (int i = 0; i < eh->e_shnum && !found; ++i) {
    if (sh[i].sh_type != SHT_RELA || sh[i].sh_link >= eh->e_shnum) continue;
    const Elf64_Shdr& symtab = sh[sh[i].sh_link];
    if (symtab.sh_type != SHT_DYNSYM) continue;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(base + symtab.sh_offset);
    const char* strs = reinterpret_cast<const char*>(base + sh[symtab.sh_link].sh_offset);
    const auto* rela = reinterpret_cast<const Elf64_Rela*>(base + sh[i].sh_offset);
    for (size_t r = 0; r < sh[i].sh_size / sizeof(Elf64_Rela); ++r) {
      const auto type = ELF64_R_TYPE(rela[r].r_info);
      if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT && type != R_X86_64_64) {
        continue;
      }
      if (std::strcmp(strs + syms[ELF64_R_SYM(rela[r].r_info)].st_name, name) != 0) continue;
      found = *reinterpret_cast<void**>(map->l_addr + rela[r].r_offset);
      break;
    }
  }
  munmap(mem, static_cast<size_t>(st.st_size));
  return found;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(BindingTest, MerrowLogReachesTheProgramsServiceAndTheSystemLog) {
  mLOG_Syslog(LOG_NOTICE, "binding probe 42");

  void* handle = dlopen("libmerrow.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* bound = BoundAddress(handle, "orvex_syslog");
  dlclose(handle);
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound, reinterpret_cast<void*>(&orvex_syslog));

  Dl_info in_bound{}, in_exe{}, in_lib{};
  ASSERT_NE(dladdr(bound, &in_bound), 0);
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ReadFile), &in_exe), 0);
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&mLOG_Syslog), &in_lib), 0);
  EXPECT_EQ(in_bound.dli_fbase, in_exe.dli_fbase) << "bound into " << in_bound.dli_fname;
  EXPECT_NE(in_bound.dli_fbase, in_lib.dli_fbase);
  EXPECT_NE(std::strstr(in_lib.dli_fname, "libmerrow.so"), nullptr) << in_lib.dli_fname;

  EXPECT_NE(ReadFile(plat::os::SyslogPath()).find(" Voip: binding probe 42\n"), std::string::npos)
      << ReadFile(plat::os::SyslogPath());
}

TEST_F(BindingTest, ShellTaskRegistersThePlatformCommandsOfTheProgram) {
  // The shell task registers its entries before it waits for a session.
  std::thread shell([] { tCmdTask(nullptr); });
  const std::string link = plat::fs::Map("/data/debug");
  struct stat st {};
  for (int i = 0; i < 5000 && !(stat(link.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)); ++i) {
    usleep(1000);
  }
  mCMD_Stop();
  shell.join();
  ASSERT_TRUE(S_ISSOCK(st.st_mode)) << link;

  void* handle = dlopen("libmerrow.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << dlerror();
  const std::pair<const char*, void*> entries[] = {
      {"mCMD_PlatformInit", reinterpret_cast<void*>(&mCMD_PlatformInit)},
      {"mCMD_NetworkInit", reinterpret_cast<void*>(&mCMD_NetworkInit)},
  };
  for (const auto& [name, entry] : entries) {
    void* bound = BoundAddress(handle, name);
    ASSERT_NE(bound, nullptr) << name;
    EXPECT_EQ(bound, entry) << name;
    Dl_info in_bound{}, in_exe{};
    ASSERT_NE(dladdr(bound, &in_bound), 0);
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&ReadFile), &in_exe), 0);
    EXPECT_EQ(in_bound.dli_fbase, in_exe.dli_fbase) << name << " bound into " << in_bound.dli_fname;
  }
  dlclose(handle);
}

}  // namespace

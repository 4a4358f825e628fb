// The module loader and the other system-side calls of the kernel layer:
// what insmod, rmmod, lsmod and the boot scripts' mknod do.
#pragma once

#include <string>
#include <vector>

namespace plat::kernel {

// insmod: opens lib<name>.so from the folder of libplat_kernel.so (its
// symbols visible to later modules), sets the parameters in args
// ("name=value ..."), runs its init. Returns 0 or -errno: -EEXIST when
// loaded already, -ENOENT when there is no such module or it needs a symbol
// no loaded module has (logged as "Unknown symbol"), -EINVAL for a bad name
// or parameter value, or init's own error (the module is then unloaded).
// Installed as plat::os's module loader when this library loads.
int LoadModule(const std::string& name, const std::string& args);

// rmmod: runs exit and closes the library. -ENOENT when not loaded, -EBUSY
// when one of its devices is open, a loaded module uses its symbols, or it
// has an init but no exit.
int UnloadModule(const std::string& name);

// lsmod: the loaded modules, in load order.
std::vector<std::string> LoadedModules();

// mknod: a character-device node routed, at each open, to the driver that
// registered major (ENXIO while none has). 0, -EEXIST when the node is
// taken, -EINVAL for a bad node name or number.
int MakeNode(const std::string& node, unsigned major, unsigned minor);
// Removes a node made by MakeNode; open files stay usable. 0 or -ENOENT.
int RemoveNode(const std::string& node);

// Rewrites the root folder's copies of every /proc and /proc/sys entry
// (after the root folder changed, for instance).
void SyncProcFiles();

}  // namespace plat::kernel

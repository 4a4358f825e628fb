// Root-folder mapping: every absolute handset path (/data, /home, /phone,
// /dev, /proc/sys, /etc, /tmp, ...) lives under one folder of the host.
#pragma once

#include <string>
#include <string_view>

namespace plat::fs {

// Sets the root folder of this process; a missing folder is created.
// Returns false with a message in *err when it cannot be made or written.
bool SetRoot(const std::string& dir, std::string* err);

// True once SetRoot succeeded.
bool HasRoot();

// The absolute host path of the root folder ("" before SetRoot).
const std::string& Root();

// Host path of a handset path. Absolute paths map under the root folder
// (under /dev/null/no-root, which cannot be created, before SetRoot);
// ".." never climbs above it. Relative paths are returned unchanged (they
// are relative to the working directory, which lies under the root).
std::string Map(std::string_view handset_path);

// The folders a handset expects on first start.
bool MakeLayout(std::string* err);

// mkdir -p of a host path, with the given mode for new folders.
bool MakeDirs(const std::string& host_path, unsigned mode, std::string* err);

}  // namespace plat::fs

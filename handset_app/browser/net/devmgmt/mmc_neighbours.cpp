#include "handset_app/browser/net/devmgmt/mmc.h"

// The value limit of a fetched value when no document budget is wired in.
static constexpr uint64_t kMmcValueLimit = 2147483644u;

// Object access, commit and revert are the settings objects' calls, filled
// in by SettingsObjectsInstall (browser/net).
static const MmcNeighbours kLeast = {
    nullptr,
    nullptr,
    nullptr,
    []() -> uint32_t { return 0; },
    [](const char*, const char*) -> uint32_t { return 0; },
    [](uint32_t) {},
    [](uint32_t) { return 2; },
    [](const MmcRequest&) -> uint32_t { return 0; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, const char*, const char*) { return -1; },
    [](uint32_t) -> uint32_t { return 0; },
    [](uint32_t) {},
    [](uint32_t) -> uint32_t { return 0; },
    [](const char*, int32_t fallback) { return fallback; },
    [](const char*) { return 0; },
    [](const char*, const char*) {},
    [](const char*) {},
    [](int) {},
    [](const MmcDocument*, const char*) {},
    []() {},
    []() { return 1; },
    []() {},
    [](const std::string&, int) { return 0; },
    [](uint64_t bytes) { return bytes > kMmcValueLimit ? 1 : 0; },
};

MmcNeighbours gMmcNeighbours = kLeast;

void MmcNeighboursReset() { gMmcNeighbours = kLeast; }

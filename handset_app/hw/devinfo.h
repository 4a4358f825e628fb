// Device information: the handset's fixed identity and the version table
// that the board keeps behind /dev/mtdb-ctrl.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t DEVINFO_TABLE_SIZE = 2576;
constexpr size_t DEVINFO_MAX_ENTRIES = 30;
constexpr size_t DEVINFO_NAME_SIZE = 16;   // destination size of a name
constexpr size_t DEVINFO_VALUE_SIZE = 64;  // destination size of a value
constexpr int DEVINFO_WRITE_FAILED = 0xA10;

// The two software-version buffers filled by devinfo_InitSoftwareVersion.
extern char ga_devinfo_SoftwareVersion[2][DEVINFO_VALUE_SIZE];

uint32_t devinfo_GetVersionWord();
const char* devinfo_GetBuildDate();
const char* devinfo_GetSourceRoot();
const char* devinfo_GetBoardCode();
const char* devinfo_GetMaker();
const char* devinfo_GetMakerAndModel();
const char* devinfo_GetModel();
const char* devinfo_GetHardwareVersion();
void devinfo_InitSoftwareVersion();

// Opens /dev/mtdb-ctrl in a stdio-like mode ("rb", "wb", "r+b"); a
// descriptor of the platform's calls, or -1 (EINVAL for another mode).
int devinfo_OpenVersionDevice(const char* mode);
// Reads the whole table into buf (DEVINFO_TABLE_SIZE bytes): 1 when all of
// it arrived, else 0. The device is closed in every case.
int devinfo_ReadVersionTable(uint8_t* buf);
// Writes the whole table: 0, or DEVINFO_WRITE_FAILED when the device does
// not open or does not take all of it.
int devinfo_WriteVersionTable(const uint8_t* buf);
// Copies the value of entry n (0..29) into dest, which holds
// DEVINFO_VALUE_SIZE bytes: 0, or -1 (dest then holds "") when the table
// cannot be read or n is out of range.
int devinfo_GetVersionString(char* dest, int n);
// n = -1: copies the name (into names[i], DEVINFO_NAME_SIZE bytes) and the
// value (values[i], DEVINFO_VALUE_SIZE bytes) of every entry the table
// counts, at most 30; otherwise the value of entry n into values[0]. 0, or
// -1 when the table cannot be read or n is out of range (nothing copied).
int devinfo_GetVersionEntries(char* const names[], char* const values[], int n);

// The settings the provisioning passes read and write: "phone:" names are
// configuration objects of the device (the rest of the name goes to
// DevReadObject and DevWriteObject), every other name is a key of the kit
// store. Text values are stored with their terminating NUL.
#pragma once

#include <string>

// 0 and the value (up to its first NUL) when the object exists; -1 when not.
int ProvObjectRead(const std::string& name, std::string* value);
// The stored bytes whole (a document, a binary PIN).
int ProvObjectReadBytes(const std::string& name, std::string* bytes);
bool ProvObjectExists(const std::string& name);
// 0 when written, else the store's or the device's status.
int ProvObjectWrite(const std::string& name, const std::string& value);
// The bytes as they are, with no terminator (a document); kit store only.
int ProvObjectWriteBytes(const std::string& name, const std::string& bytes);
int ProvObjectDelete(const std::string& name);
// Commits the device objects written since the last commit.
int ProvObjectsCommit();
// Commits the kit store named by the name's branch ("browser:").
int ProvStoreCommit(const std::string& branch);

// The kit's temporary store ("tmp:" keys, never written out).
int ProvTemporaryRead(const std::string& key, std::string* value);
void ProvTemporaryWrite(const std::string& key, const std::string& value);
void ProvTemporaryDelete(const std::string& key);

// A branch name followed by "..n." (KeyAppendIndexDot) or "..n"
// (KeyAppendIndex); n must be one digit, else the name is returned with an
// assertion report and no index.
std::string KeyAppendIndexDot(const std::string& key, int n);
std::string KeyAppendIndex(const std::string& key, int n);

// The module number of the provisioning passes' assertion reports.
inline constexpr int kProvModule = 1127;

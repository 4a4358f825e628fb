// The console's `browserobj`: browser settings and device configuration
// objects set by hand, through the kit's guarded entries.
#pragma once

#include <string>
#include <vector>

// "browserobj set NAME VALUE": the browser API's set-object checks, then
// the changed stores committed. "browserobj dev NAME FILE": the device
// object NAME (without "phone:") written with the bytes of a handset file
// (under the root folder, at most 65536 bytes) and committed.
void wctr_BrowserObjectCommand(const std::vector<std::string>& args);
void wctr_AddBrowserObjectCommand();

// The least form of the MMI WAP module, which the program does not hold:
// what the look engine reads of it.
#pragma once

// The script the context manager starts when a stored browser screen
// comes back.
constexpr const char* kWapReactivateBrowserScript = "mcc_wap_reactivate_browser";

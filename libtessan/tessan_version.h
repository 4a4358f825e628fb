#pragma once

// Version of the messaging library.
const char* tessan_Version();

#pragma once

// Version of the H.323 stack.
const char* durvel_Version();

// The start sequence of the handset program, run once by main.
#pragma once

void SystemStart();

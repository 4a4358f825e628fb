// Shared by the socket layer's two levels.
#pragma once

// Empties the registry, creates its semaphore and clears the last error.
void bosSocketRegistryInit();
// Destroys the registry's semaphore.
void bosSocketRegistryTerm();

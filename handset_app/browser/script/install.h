// Installs this layer's entries in the kit's neighbour table: the card
// event table and events, catches, receive lists, reset, exit and throw
// handlers, and the meta flags.
#pragma once

void BrowserScriptInstall();

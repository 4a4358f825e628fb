// The WAP side's services that the program puts into lower layers at their
// task's start: the browser plug-ins' picture and store services from the
// MMS device layer of libtessan into the WAP control's plug-in layer, and
// the push inbox's rebuild into the phonebook server's start-up.
#pragma once

void wap_BindMedia();
void wap_BindPushInbox();

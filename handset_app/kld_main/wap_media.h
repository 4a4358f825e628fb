// The browser plug-ins' picture and store services from the MMS device
// layer of libtessan, put into the WAP control's plug-in layer at its
// task's start.
#pragma once

void wap_BindMedia();

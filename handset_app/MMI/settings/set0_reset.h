// The factory reset and the restarts of the settings task, callable on
// their own (the console and the tests).
#pragma once

#include <cstdint>

// Restores the sections from their default images (each written before
// the next), deletes the stored messages and each profile's certificate
// and key-password files, checks the section files against the images and
// writes the vendor values.
void set_FactoryReset();
// Deletes the certificate and key-password files of Wi-Fi profile 1..3.
void set_DeleteCertificates(uint8_t profile);
// The plain restart up to init's stop request: the restart reason, the
// SIP side's deregistration, the DHCP release.
void set_RestartHandset();
// The upgrade restart of kind 0 (from the menu) or 1 (by a message) up to
// init's stop request; false, after power saving and the watchdog are
// switched off, for another kind.
bool set_UpgradeRestart(uint16_t kind);

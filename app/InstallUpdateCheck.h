#pragma once

class TfMain;

// Lets the main window check for updates: the silent check of its first
// showing ("Updating Quillora Zavo...") and the menu command "Check for
// Updates..." that reports every outcome ("Updating Quillora..."). Each
// check is a module owned by the main window.
void installUpdateCheck(TfMain &main);

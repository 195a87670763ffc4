#pragma once

class TfMain;

// Makes the program's About box (AboutBox, owned by the main window) and
// lets the menu command "About..." show it modally.
void installAbout(TfMain &main);

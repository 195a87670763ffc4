#pragma once

class QMessageBox;

// Runs a modal box. The environment variable QUILLORA_BOX_TIMEOUT_MS closes
// it by itself after that time, answered with its default button (for
// unattended runs of the programs).
int execBox(QMessageBox &box);

#pragma once

#include <functional>

class QMessageBox;
class QObject;

// Runs a modal box. The environment variable QUILLORA_BOX_TIMEOUT_MS closes
// it by itself after that time, answered with its default button (for
// unattended runs of the programs).
int execBox(QMessageBox &box);

// Windows that stay on top of everything (the busy windows) and would cover
// a box: stepAside(true) runs when the first box comes, stepAside(false)
// when the last one has gone. The registration ends with owner.
void giveWayToBoxes(QObject *owner, std::function<void(bool aside)> stepAside);

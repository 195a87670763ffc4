#pragma once

class QWidget;

// Moves a top-level window to the middle of its owner's window (or of the
// primary screen when it has no owner).
void centreOnOwner(QWidget *window);

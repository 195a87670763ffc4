#pragma once

#include "Feedback.h"

#include <QObject>
#include <QPointer>

class TfMain;

// The main window's message boxes as they are when a box is shown: the
// window's feedback may be replaced after a window or command was wired to
// it. Once the main window is gone a box answers Ok and shows nothing.
class MainWindowBoxes : public QObject, public Feedback {
public:
    // Owned by the main window.
    explicit MainWindowBoxes(TfMain &main);
    void status(const QString &text) override;
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override;

private:
    QPointer<TfMain> m_main;
};

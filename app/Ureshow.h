#pragma once

#include <QWidget>

class QTimer;

// A hidden window whose timer shows the main window once, one second after
// start, and brings it to the front.
class TfReshow : public QWidget {
    Q_OBJECT
public:
    explicit TfReshow(QWidget *mainWindow);
    QTimer *Timer1;

private:
    // Once: shows the main window (maximized unless shown) and brings it to the front.
    void Timer1Timer();
    QWidget *m_main;
};

extern TfReshow *fReshow;

/*
 * Brings the main window forward once: a one-second timer started on construction fires, stops
 * itself, maximizes the main window if it is hidden, then raises and activates it.
 */
#include "Ureshow.h"

#include <QTimer>

TfReshow *fReshow = nullptr;

TfReshow::TfReshow(QWidget *mainWindow) : QWidget(nullptr), m_main(mainWindow)
{
    setObjectName(QStringLiteral("fReshow"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfReshow::Timer1Timer);
    Timer1->start();
}

void TfReshow::Timer1Timer()
{
    Timer1->stop();
    if (!m_main)
        return;
    if (!m_main->isVisible())
        m_main->showMaximized();
    m_main->raise();
    m_main->activateWindow();
}

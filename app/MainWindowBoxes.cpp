/*
 * Forwards status text and message boxes to the main window's feedback as it is at the moment of
 * the call. Once the window is gone, status does nothing and message answers MsgOk.
 */
#include "MainWindowBoxes.h"

#include "Umain.h"

MainWindowBoxes::MainWindowBoxes(TfMain &main) : QObject(&main), m_main(&main)
{
}

void MainWindowBoxes::status(const QString &text)
{
    if (m_main)
        m_main->feedback().status(text);
}

int MainWindowBoxes::message(const QString &text, const QString &caption, MsgIcon icon, int buttons)
{
    return m_main ? m_main->feedback().message(text, caption, icon, buttons) : MsgOk;
}

/*
 * Shows message boxes and status texts for a window from any thread. Each call is carried onto the
 * application's thread by runOnThreadOf. The lambdas capture locals by reference, and message
 * reads result after the call, so runOnThreadOf has to finish the work before it returns. A box
 * gets the requested buttons, runs through execBox, and its answer is mapped back to the Msg
 * values.
 */
#include "WidgetFeedback.h"

#include "ModalBox.h"
#include "ShownText.h"
#include "WorkerThread.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {
// Every MsgIcon the switch does not return for, None among them, falls through to NoIcon.
QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
}

WidgetFeedback::WidgetFeedback(QWidget *window, std::function<void(const QString &)> status)
    : m_window(window),
      m_status(std::move(status))
{
}

void WidgetFeedback::status(const QString &text)
{
    // Without a status function, status texts are dropped.
    if (!m_status)
        return;
    runOnThreadOf(qApp, [&] { m_status(text); });
}

int WidgetFeedback::message(const QString &text, const QString &caption, MsgIcon icon, int buttons)
{
    int result = MsgOk;
    runOnThreadOf(qApp, [&] {
        // Whatever a caller hands over, the box stays small.
        QMessageBox box(boxIcon(icon), ShownText::bounded(caption), ShownText::bounded(text, ShownText::BoxLimit),
                        QMessageBox::NoButton, m_window);
        // The table's order (Ok, Yes, No, Cancel) decides the default button. For example,
        // MsgYes|MsgNo makes Yes the default, and MsgOk|MsgCancel makes Ok the default.
        const std::pair<int, QMessageBox::StandardButton> map[] = {{MsgOk, QMessageBox::Ok},
                                                                   {MsgYes, QMessageBox::Yes},
                                                                   {MsgNo, QMessageBox::No},
                                                                   {MsgCancel, QMessageBox::Cancel}};
        // The first button is the default one (Yes of a question).
        for (const auto &[ours, qt] : map)
            if (buttons & ours) {
                QPushButton *added = box.addButton(qt);
                if (!box.defaultButton())
                    box.setDefaultButton(added);
            }
        // If buttons has none of the four bits (for example 0), a lone Ok is added and made the
        // default.
        if (box.buttons().isEmpty())
            box.setDefaultButton(box.addButton(QMessageBox::Ok));
        // execBox may also end the box by its timeout, which answers with the default button.
        const int clicked = execBox(box);
        result = MsgOk;
        for (const auto &[ours, qt] : map)
            if (clicked == qt)
                result = ours;
        // Any return value other than the four standard buttons is answered by
        // unansweredButton(buttons) instead of the table.
        if (clicked != QMessageBox::Ok && clicked != QMessageBox::Yes && clicked != QMessageBox::No
            && clicked != QMessageBox::Cancel)
            result = unansweredButton(buttons);
    });
    return result;
}

void WidgetFeedback::openDocument(const QString &path)
{
    // The path is turned into a local file URL and opened by the desktop's handler on the
    // application's thread.
    runOnThreadOf(qApp, [&] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
}

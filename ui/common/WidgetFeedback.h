#pragma once

#include "Feedback.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// Message boxes as modal QMessageBoxes over a window, and the status text into
// a function the window gives (usually a status line). Called from a worker
// thread, both are run on the window's thread and the caller waits.
class WidgetFeedback : public Feedback {
public:
    explicit WidgetFeedback(QWidget *window, std::function<void(const QString &)> status = {});

    void status(const QString &text) override;
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override;
    void openDocument(const QString &path) override;

private:
    QPointer<QWidget> m_window;
    std::function<void(const QString &)> m_status;
};

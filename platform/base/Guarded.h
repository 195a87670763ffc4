#pragma once

// The slot guard: an event, timer or key handler runs its body through it, so
// that an exception never leaves through Qt's event code. The failure goes to
// a reporter instead, with the exception's message (empty for one that is not
// a std::exception), and the event loop goes on.
//
//   connect(b, &QPushButton::clicked, this, [this] { guarded(m_boxes, [this] { save(); }); });
#include "Error.h"
#include "Feedback.h"

#include <QString>
#include <exception>

// Runs body; an exception that leaves it goes to report(message) instead.
// True when body returned.
template <class Report, class Body>
bool guarded(Report &&report, Body &&body)
{
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        report(exceptionMessage(e));
    } catch (...) {
        report(QString());
    }
    return false;
}

// The same with the failure shown in feedback's error box.
template <class Body>
bool guarded(Feedback &feedback, Body &&body)
{
    return guarded([&feedback](const QString &message) { feedback.error(message); }, body);
}

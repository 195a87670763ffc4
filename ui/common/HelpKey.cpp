/*
 * Keeps help keywords and F1 handling in dynamic properties. attach makes one HelpKeyFilter per
 * group, owned by the keyword control, installs it on each control and tags each control with that
 * filter. A filter acts only on controls whose tag names it, so a control's latest group wins.
 */
#include "HelpKey.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

const char *const kKeywordProperty = "helpKeyword";
const char *const kHandlerProperty = "helpKeyHandler";

// The F1 handler of one group of controls, a child of its keyword control.
class HelpKeyFilter : public QObject {
public:
    HelpKeyFilter(QWidget *keywordControl, HelpKey::Shower show)
        : QObject(keywordControl),
          m_keywordControl(keywordControl),
          m_show(std::move(show))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A control attached twice keeps both filters installed. The tag lets only the latest
        // filter handle F1, and the older one passes the event on.
        if (!HelpKey::isHelpKey(event) || watched->property(kHandlerProperty).value<QObject *>() != this)
            return false;
        // When the keyword control is gone, F1 is still consumed but shows nothing.
        if (m_keywordControl && m_show)
            m_show(m_keywordControl);
        return true;
    }

private:
    QPointer<QWidget> m_keywordControl;
    HelpKey::Shower m_show;
};

}  // namespace

namespace HelpKey {

void setKeyword(QWidget *control, const QString &keyword)
{
    control->setProperty(kKeywordProperty, keyword);
}

QString keyword(const QWidget *control)
{
    return control ? control->property(kKeywordProperty).toString() : QString();
}

bool isHelpKey(const QEvent *event)
{
    // Modifiers are not checked, so Shift+F1 and Ctrl+F1 count as well.
    return event->type() == QEvent::KeyPress && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_F1;
}

void attach(const QList<QWidget *> &controls, QWidget *keywordControl, Shower show)
{
    // Its parent is the keyword control, which deletes the filter with itself.
    auto *filter = new HelpKeyFilter(keywordControl, std::move(show));
    for (QWidget *control : controls) {
        control->setProperty(kHandlerProperty, QVariant::fromValue<QObject *>(filter));
        control->installEventFilter(filter);
    }
}
}

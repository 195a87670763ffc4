#pragma once

#include <QList>
#include <QString>
#include <functional>

class QEvent;
class QWidget;

// F1 help of the windows. A control carries a help keyword, already in the
// address form the help site needs ("Posts_Panel.htm"); F1 on a control of a
// group opens the page of one control's keyword, whatever modifier keys are
// held. Every window that answers F1 attaches its controls here.
namespace HelpKey {

void setKeyword(QWidget *control, const QString &keyword);
// Empty for a control without one (and for no control).
QString keyword(const QWidget *control);

// True for a key press of F1.
bool isHelpKey(const QEvent *event);

// From now on F1 on any of `controls` runs show(keywordControl) and goes no
// further. The handler lives as long as keywordControl. A control attached
// twice answers with its latest group.
using Shower = std::function<void(QWidget *keywordControl)>;
void attach(const QList<QWidget *> &controls, QWidget *keywordControl, Shower show);
}

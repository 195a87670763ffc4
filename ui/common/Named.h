#pragma once

#include <QObject>
#include <QString>

// Gives a new control its objectName and returns it, so a control is made,
// named and placed in one expression: layout->addWidget(named(new QLabel, "l1")).
template <class W>
W *named(W *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

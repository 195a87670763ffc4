/*
 * Centres a window on its owner's top-level frame, or else on the primary screen's free area. With
 * neither, the window stays put.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void centreOnOwner(QWidget *window)
{
    QRect area;
    if (QWidget *owner = window->parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        window->move(area.center() - window->rect().center());
}

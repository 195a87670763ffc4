/*
 * Lays out picture buttons in a fixed-height, horizontally scrolling row. addButton places each
 * button at its left offset on the inner widget and resizes that widget to enclose its direct
 * children, so the scroll range follows the buttons. setButtonPicture puts a loaded image on a
 * button, or shrinks a failed one to zero width and sets its tag property to -1.
 */
#include "ResultStrip.h"

#include <QCoreApplication>
#include <QPushButton>

ResultStrip::ResultStrip(int height, QWidget *parent) : QScrollArea(parent), m_row(new QWidget)
{
    setFixedHeight(height);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_row->resize(0, height - 20);
    setWidget(m_row);
}

QPushButton *ResultStrip::addButton(int left, int width, int height, const QString &caption)
{
    auto *button = new QPushButton(caption, m_row);
    button->setGeometry(left, 0, width, height);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(width - 10, height - 10));
    button->show();
    updateExtent();
    return button;
}

void ResultStrip::updateExtent()
{
    int right = 0, bottom = 0;
    for (const QWidget *child : m_row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // QRect's right and bottom are inclusive, hence +1: left 10 and width 100 give right 109,
        // so the extent is 110.
        right = qMax(right, child->geometry().right() + 1);
        bottom = qMax(bottom, child->geometry().bottom() + 1);
    }
    m_row->resize(right, bottom);
}

bool setButtonPicture(QPushButton *button, const QString &file)
{
    const QPixmap picture(file);
    if (picture.isNull()) {
        button->setFixedWidth(0);
        button->setProperty("tag", -1);
        return false;
    }
    button->setText(QString());
    button->setIcon(QIcon(picture));
    return true;
}

void letMessagesRun()
{
    QCoreApplication::processEvents();
}

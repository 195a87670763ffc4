#pragma once

#include <QScrollArea>

class QPushButton;

// The row of result buttons along the top of the search windows: buttons
// placed side by side at fixed positions inside a horizontally scrolling
// area. The strip owns the buttons it makes.
class ResultStrip : public QScrollArea {
    Q_OBJECT
public:
    ResultStrip(int height, QWidget *parent = nullptr);

    QPushButton *addButton(int left, int width, int height, const QString &caption);
    // Keeps the scrolling area as wide as its buttons.
    void updateExtent();
    QWidget *row() const { return m_row; }

private:
    QWidget *m_row;
};

// Puts the picture file on a result button in place of its caption. An
// unreadable file shrinks the button to nothing and gives it the tag -1
// (it can never be chosen); the result says whether the picture is shown.
bool setButtonPicture(QPushButton *button, const QString &file);

// Lets pending window messages run (Stop, Cancel and clicks act here).
void letMessagesRun();

#pragma once

#include <QDialog>

class Feedback;
class QLineEdit;
class QPushButton;

// "Insert Image URL": asks for a picture's web address. The typed text stays
// from one use to the next.
class TfImgURL : public QDialog {
    Q_OBJECT
public:
    explicit TfImgURL(QWidget *owner = nullptr);

    // Message boxes (boxes over this dialog unless replaced).
    void setFeedback(Feedback *feedback) { m_boxes = feedback; }

    // "OK": accepts an http:// or https:// address (blanks around it
    // allowed); otherwise warns and keeps the dialog open.
    void Button1Click();  // OK

    QLineEdit *eURL;
    QPushButton *Button1, *Button2;

private:
    Feedback *m_boxes = nullptr;
};

extern TfImgURL *fImgURL;

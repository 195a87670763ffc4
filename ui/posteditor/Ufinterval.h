#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class Feedback;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace Data {
class DataDateEdit;
}

// "Randomize Publishing Interval": asks for the rule of the publishing-date
// generator (from / to posts on a publishing day, from / to days between
// publishing days, the start date). The window is kept for the whole run, so
// the values entered last are there at the next use; each caller sets lBlog
// and lMaxDate (text and visibility) before Execute.
class TfInterval : public QDialog {
    Q_OBJECT
public:
    // Error boxes of the checks go to boxes; F1 calls showHelp with epostfrom.
    TfInterval(Feedback &boxes, std::function<void(QWidget *)> showHelp = {}, QWidget *parent = nullptr);

    // Shows the dialog modally. OK writes the rule into the five variables and
    // returns 1; any other close returns 2 and writes nothing.
    int Execute(int &postsFrom, int &postsTo, int &daysFrom, int &daysTo, QDate &start);

    void btnApplyClick();
    void btnCancelClick();
    void ScheduleHelp(int key);

    QGroupBox *GroupBox1;
    // Each edit carries its up-down: postfrom is epostfrom, postto is Edit1,
    // giornifrom is eNroGiorni, giornito is Edit2.
    QSpinBox *epostfrom, *Edit1, *eNroGiorni, *Edit2;
    QSpinBox *&postfrom = epostfrom, *&postto = Edit1, *&giornifrom = eNroGiorni, *&giornito = Edit2;
    Data::DataDateEdit *date;
    QLabel *lBlog, *lMaxDate;
    QPushButton *btnApply, *btnCancel;

protected:
private:
    Feedback &m_boxes;
    std::function<void(QWidget *)> m_showHelp;
};

// The program's interval dialog, made at start and kept for the whole run.
extern TfInterval *fInterval;

#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "About": the product's banner and name, the program's version and links to
// the product's and the maker's web sites. Kept for the whole run; every
// showing reads the version and the addresses again.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    void FormShow();
    void Label5Click();  // the product's site (HelpSiteUrl)
    void Label1Click();  // the maker's site (MakerSiteUrl)

    QLabel *ProgramIcon, *ProductName, *Version, *Label5, *Label1;
    QPushButton *OKButton;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The program's About box, made at start and kept for the whole run.
extern TAboutBox *AboutBox;

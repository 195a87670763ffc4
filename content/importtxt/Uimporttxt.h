#pragma once

#include <QString>
#include <QWidget>

class THTMLed;

// The text-file import window. Besides the import itself it holds the hidden
// editor control HTMLed1, through which texts that go out as HTML are passed
// so that they reach the blog in the form the editor itself produces.
class TfImportTxt : public QWidget {
    Q_OBJECT
public:
    explicit TfImportTxt(QWidget *parent = nullptr);
    ~TfImportTxt() override;

    // The program's instance (fImportTxt), made on first use. Main thread only.
    static TfImportTxt *instance();

    // html in the editor's normal form: the whole document of HTMLed1 is set
    // to html and read back. The control keeps the text until the next use.
    // Main thread only (other threads call it through a synchronised call).
    QString NormalizeHTML(const QString &html);

    THTMLed *HTMLed1 = nullptr; // hidden, for NormalizeHTML alone
};

// The program's one text-file import window (see TfImportTxt::instance()).
extern TfImportTxt *fImportTxt;

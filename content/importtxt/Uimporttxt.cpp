#include "Uimporttxt.h"

#include "THTMLed.h"

TfImportTxt *fImportTxt = nullptr;

TfImportTxt::TfImportTxt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fImportTxt"));
    HTMLed1 = new THTMLed(this);
    HTMLed1->setObjectName(QStringLiteral("HTMLed1"));
    HTMLed1->setGeometry(0, 0, 572, 261);
    HTMLed1->setVisible(false);
}

TfImportTxt::~TfImportTxt()
{
    delete HTMLed1;
    HTMLed1 = nullptr;
    if (fImportTxt == this)
        fImportTxt = nullptr;
}

TfImportTxt *TfImportTxt::instance()
{
    if (!fImportTxt)
        fImportTxt = new TfImportTxt;
    return fImportTxt;
}

QString TfImportTxt::NormalizeHTML(const QString &html)
{
    HTMLed1->setEditorEnabled(true);
    HTMLed1->setDocumentHTML(html);
    HTMLed1->setEditorEnabled(false);
    return HTMLed1->DocumentHTML();
}

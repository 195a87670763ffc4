/*
 * Builds the "Insert Image URL" dialog, a line edit with OK and Cancel, and on OK checks that the
 * text is a web address before accepting.
 */
#include "Uimgurl.h"

#include "PictureTags.h"
#include "WebAddress.h"
#include "WidgetFeedback.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Set and cleared by installPictureCommands.
TfImgURL *fImgURL = nullptr;

TfImgURL::TfImgURL(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fImgURL"));
    setWindowTitle(QStringLiteral("Insert Image URL"));
    auto *panel = new QHBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("URL:"), this));
    eURL = new QLineEdit(QStringLiteral("http://"), this);
    eURL->setObjectName(QStringLiteral("eURL"));
    eURL->setMinimumWidth(320);
    panel->addWidget(eURL, 1);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The default button, so Enter in the line edit runs the check too.
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfImgURL::Button1Click()
{
    const QString text = eURL->text();
    // These quick checks turn away blank text, and text lacking a dot or "://", before
    // isWebAddress decides.
    const bool looksLikeAddress = !text.trimmed().isEmpty() && text.contains(u'.') && text.contains(QLatin1String("://"));
    // Only web addresses go into the post: no other scheme can reach the page.
    if (!looksLikeAddress || !isWebAddress(text)) {
        // The replaced feedback when one is set, else boxes over this dialog.
        WidgetFeedback own(this);
        (m_boxes ? *m_boxes : static_cast<Feedback &>(own))
            .message(QStringLiteral("Please type a valid URL"), QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        eURL->setFocus();
        return;
    }
    accept();
}

/*
 * Implements an About dialog with a fixed size. The constructor builds a panel holding a painted
 * banner, the product name, a version line and two link-styled labels, with an OK button that
 * accepts the dialog. On every show, showEvent centres the dialog on its screen and FormShow
 * refills the version and the two site texts from Settings. The dialog filters its two labels'
 * events itself, turning a left-button release into opening the matching site through Shell.
 */
#include "Uabout.h"

#include "Settings.h"
#include "Shell.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// Starts null; nothing here assigns it.
TAboutBox *AboutBox = nullptr;

namespace {

// The product's banner: a drawn gradient with the product's name.
QPixmap banner(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0x4f, 0x9d, 0xd6));
    painter.fillRect(pixmap.rect(), gradient);
    QFont font = painter.font();
    font.setPointSize(22);
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Quillora"));
    return pixmap;
}

// Plain text keeps a site text taken from settings from being read as markup. pointDelta is
// relative to the default size, and the colour is parsed from a name string.
QLabel *linkLabel(const char *name, const char *color, int pointDelta, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setCursor(Qt::PointingHandCursor);
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    font.setPointSize(font.pointSize() + pointDelta);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(QLatin1String(color)));
    label->setPalette(palette);
    return label;
}

}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(367, 311);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *panelLayout = new QVBoxLayout(panel);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // Scaled contents stretch the 340×90 banner to the label's width, while the fixed height keeps
    // it at 90.
    ProgramIcon->setPixmap(banner(340, 90));
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setFixedHeight(90);

    ProductName = new QLabel(QStringLiteral("Quillora"), panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setAlignment(Qt::AlignCenter);

    Version = new QLabel(panel);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setAlignment(Qt::AlignCenter);
    QFont bold = Version->font();
    bold.setBold(true);
    Version->setFont(bold);

    Label5 = linkLabel("Label5", "blue", 0, panel);
    Label5->setToolTip(QStringLiteral("Visit the Quillora web site"));
    Label1 = linkLabel("Label1", "red", -1, panel);
    Label1->setToolTip(QStringLiteral("Visit the maker's web site"));
    // QLabel has no click signal, so the dialog's own eventFilter watches both labels' mouse
    // events.
    Label5->installEventFilter(this);
    Label1->installEventFilter(this);

    panelLayout->addWidget(ProgramIcon);
    panelLayout->addWidget(ProductName);
    panelLayout->addWidget(Version);
    // The stretch pushes the two link labels to the bottom of the panel.
    panelLayout->addStretch(1);
    panelLayout->addWidget(Label5);
    panelLayout->addWidget(Label1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Being the default button lets Enter close the dialog through accept.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // screen() can be null, hence the guard. The move runs on every show, so the dialog always
    // opens centred.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Called on each show, so changed settings appear the next time the dialog opens.
    FormShow();
}

void TAboutBox::FormShow()
{
    Version->setText(QStringLiteral("Zavo Version: ") + Shell::programVersion());
    Label5->setText(Settings::text(Shell::HelpSiteUrl));
    Label1->setText(QStringLiteral("Made by: ") + Settings::text(Shell::MakerSiteUrl));
}

void TAboutBox::Label5Click()
{
    Shell::open(Settings::text(Shell::HelpSiteUrl));
}

void TAboutBox::Label1Click()
{
    Shell::open(Settings::text(Shell::MakerSiteUrl));
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release counts. Returning true consumes it, and every other event goes to
    // the base filter.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Label5) {
            Label5Click();
            return true;
        }
        if (watched == Label1) {
            Label1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

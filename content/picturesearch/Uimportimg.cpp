#include "Uimportimg.h"

#include "Mylinks.h"
#include "ResultStrip.h"
#include "SearchLogic.h"
#include "Settings.h"
#include "ShownText.h"
#include "WebText.h"
#include "Uimportezine.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each result button is a square of this side, placed at kButtonSize times its index: the fourth
// button (index 3) starts at 510 pixels.
constexpr int kButtonSize = 170;
// The dynamic property that holds the index of the link a thumbnail button shows; setButtonPicture
// sets -1 here for an unreadable picture.
const char *const kTag = "tag";

// Draws the provider's name, bold at 14 points, centred on a white 197 by 54 pixmap; the pixmap is
// shown beside the combo box.
QPixmap providerLogo(const QString &name)
{
    QPixmap logo(197, 54);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(logo.rect(), Qt::AlignCenter, name);
    return logo;
}
}

TfImportImg::TfImportImg(QWidget *parent)
    : SearchWindow(QStringLiteral("Insert Image from source"), 156, QStringLiteral("Search-Image.htm"), parent)
{
    setObjectName(QStringLiteral("fImportImg"));
    resize(618, 262);
    cbProviders = new QComboBox(this);
    cbProviders->setObjectName(QStringLiteral("cbProviders"));
    // This order gives the provider index used by the hosts array in threadExecute and by the
    // Search functions: index 0 goes with ImageSearchService, 1 with TinyPic, 2 with Flickr.
    const QStringList providers{QStringLiteral("Google Images"), QStringLiteral("TinyPic"), QStringLiteral("Flickr")};
    cbProviders->addItems(providers);
    // No provider is chosen at first, so Search warns until one is picked, and cbProvidersChange
    // leaves the logo empty.
    cbProviders->setCurrentIndex(-1);
    // The logos are built in the combo box's order, so the current index picks the matching logo.
    for (const QString &name : providers)
        imgList << providerLogo(name);
    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    auto *controls = new QGridLayout;
    controls->addWidget(new QLabel(QStringLiteral("Keyword"), this), 0, 0);
    controls->addWidget(eKeyword, 1, 0);
    controls->addWidget(cbProviders, 1, 1);
    controls->addWidget(img, 0, 2, 2, 1);
    controls->addWidget(btnSearch, 1, 3);
    controls->addWidget(btnStop, 1, 4);
    controls->addWidget(btnCancel, 1, 5);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ScrollBox);
    layout->addLayout(controls);
    layout->addWidget(lStatus);

    connect(btnSearch, &QPushButton::clicked, this, &TfImportImg::btnSearchClick);
    connect(btnStop, &QPushButton::clicked, this, &TfImportImg::btnStopClick);
    connect(cbProviders, &QComboBox::currentIndexChanged, this, &TfImportImg::cbProvidersChange);
    thread.setOnExecute([this](WorkerThread &) { threadExecute(); });
    thread.setOnTerminate([this](WorkerThread &) { threadTerminate(); });
}

TfImportImg::~TfImportImg()
{
    // The worker uses this window's fields: it ends before they go.
    endWorker();
}

void TfImportImg::FormShow()
{
    // Cleared on each new showing, so a window closed by Cancel leaves no element from an earlier
    // pick.
    imageTag.clear();
    SearchWindow::FormShow();
}

void TfImportImg::btnSearchClick()
{
    // When a stopped run is still winding down, searchAllowed can arrange for this Search to be
    // pressed again after that run ends.
    if (!searchAllowed())
        return;
    if (cbProviders->currentIndex() < 0) {
        boxes().message(QStringLiteral("Please select an image provider"), QStringLiteral("Warning"), MsgIcon::Warning,
                        MsgOk);
        cbProviders->setFocus();
        return;
    }
    lStatus->show();
    stopRequested = false;
    ShowStatus(QStringLiteral("Starting... Please wait..."));
    // The keyword is encoded only here; later pages reuse it, so editing the edit between pages
    // does not change the next page's query.
    encodedKeyword = FormUrlEncode(eKeyword->text());
    setSearching(true);
    pageNumber = 1;
    ClearButtons();
    // The provider is fixed for this search: changing the combo box later does not affect the next
    // pages or fullSizeLink in ButtonClick.
    providerIndex = cbProviders->currentIndex();
    startRun();
}

void TfImportImg::MoreResults()
{
    if (!nextPageAllowed())
        return;
    letMessagesRun();
    letMessagesRun();
    startRun();
}

void TfImportImg::btnStopClick()
{
    // The stop goes first so the run's request is cut; when only a waiting start existed,
    // dropWaitingStart resets the window and nothing more is needed.
    requestStop();
    if (dropWaitingStart())
        return;
    // The run ends at once; a Search pressed before it has ended starts after it.
    setSearching(false);
    ShowStatus(QStringLiteral("Stopping... "));
}

void TfImportImg::cbProvidersChange()
{
    const int index = cbProviders->currentIndex();
    if (index >= 0 && index < imgList.size())
        img->setPixmap(imgList.at(index));
    else
        img->clear();
}

void TfImportImg::threadExecute()
{
    // The run number stays fixed while the worker runs, so each later handOver can check whether
    // this run still owns the window.
    const int run = workerRun();
    // The request's parts are read on the main thread: a Search may set them
    // while a disowned run is still at this point.
    int provider = 0, page = 1;
    QString keyword;
    // The parts are read even for a disowned run, but only the owner clears the buttons and
    // titles.
    thread.synchronize([&] {
        provider = providerIndex;
        page = pageNumber;
        keyword = encodedKeyword;
        if (!ownsWindow(run))
            return;
        ClearButtons();
        imageTitles.reset();
    });
    // The guard is made after the read, and its destructor resets Search and Stop on every return
    // below.
    const RunGuard guard = beginRun(run);

    const Settings::Key hosts[] = {Search::ImageSearchService, Search::TinyPicSearchService, Search::FlickrSearchService};
    const QString address = Search::pictureRequest(provider, Settings::serviceAddress(hosts[provider]), keyword, page);
    handOver(run, [this] { ShowStatus(QStringLiteral("Searching...")); });

    QString reply;
    TfImportEzine::GetWebPage(reply, address, *workerFeedback(run), runStop());
    // Stopped: nothing more is shown.
    if (runStopped())
        return;

    Search::PictureReply parsed = Search::parsePictureReply(provider, reply, Settings::text(Search::FlickrImageHostPrefix));
    auto links = std::make_unique<myLinks>();
    for (const QString &link : parsed.links)
        links->Add(link, QString());
    std::unique_ptr<QStringList> titles;
    // Only Search::GoogleImages yields titles; for the other providers the list stays null, so
    // ShowThumbnails sets no tooltips.
    if (provider == Search::GoogleImages)
        titles = std::make_unique<QStringList>(parsed.titles);
    const int count = links->LinkCount();
    // handOver waits for the step, so the locals captured by reference are still alive; for a
    // disowned run the links and titles are dropped with them.
    handOver(run, [&] {
        imageLinks = std::move(links);
        imageTitles = std::move(titles);
        ShowStatus(QStringLiteral("Found %1 images").arg(count));
    });
    handOver(run, [this, run] { ShowThumbnails(run); });
}

// Does the same reset as RunGuard, but only when the run that ended still owns the window.
void TfImportImg::threadTerminate()
{
    // No new run starts before this: the ended run is the last one started.
    if (!ownsWindow(workerRun()))
        return;
    setSearching(false);
    if (lStatus->text().toUpper().contains(QLatin1String("STOPPING")))
        lStatus->setText(QStringLiteral("Stopped!"));
}

void TfImportImg::ClearButtons()
{
    freeButtons();
}

void TfImportImg::ShowThumbnails(int run)
{
    // Null links give n = 0: the loop is skipped, yet pageNumber still advances and the status
    // reads "Loaded 0 of 0".
    const int n = imageLinks ? imageLinks->LinkCount() : 0;
    int i = 0;
    // Messages run inside the loop: a new showing of the window ends it.
    for (; i < n && !stopRequested && ownsWindow(run); ++i) {
        ShowStatus(QStringLiteral("Loading image %1 of %2").arg(i).arg(n));
        if (i == 0) {
            for (int k = 0; k < n; ++k) {
                resultButtons.push_back(
                    ScrollBox->addButton(kButtonSize * k, kButtonSize, kButtonSize, QStringLiteral("Loading...")));
                letMessagesRun();
            }
            QPushButton *more =
                ScrollBox->addButton(kButtonSize * n, kButtonSize, kButtonSize, QStringLiteral("I need more"));
            connect(more, &QPushButton::clicked, this, &TfImportImg::MoreResults);
            resultButtons.push_back(more);
        }
        QPushButton *button = resultButtons[i];
        if (imageTitles && i < imageTitles->size())
            button->setToolTip(ShownText::bounded(imageTitles->at(i)));
        letMessagesRun();
        try {
            // The download lets messages run, so the window may have been shown again meanwhile;
            // ownership is checked again before the button is touched.
            const QString file = Search::downloadThumbnail(imageLinks->GetLink(i), boxes(), stopRequested, letMessagesRun);
            if (!ownsWindow(run))
                return;
            // No file leaves the button with its "Loading..." caption and no click handler.
            if (file.isEmpty())
                continue;
            if (!setButtonPicture(button, file))
                continue;
            // The index stored here tells ButtonClick which link the button stands for.
            button->setProperty(kTag, i);
            connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
        } catch (const std::exception &) {
            button->setText(QStringLiteral("Failed"));
            // A failed download leaves the button with "Failed" as its caption and cut off from
            // this window's slots.
            button->disconnect(this);
        }
    }
    if (!ownsWindow(run))
        return;
    // Advances only while the run still owns the window. i counts the passes made: a stop after 3
    // of 10 shows "Loaded 3 of 10".
    ++pageNumber;
    ShowStatus(QStringLiteral("Loaded %1 of %2 images").arg(i).arg(n));
}

void TfImportImg::ButtonClick(QPushButton *sender)
{
    // This ends a thumbnail loop that may still be running (the click arrives through its
    // letMessagesRun calls) before the window closes.
    stopRequested = true;
    letMessagesRun();
    const int tag = sender->property(kTag).toInt();
    // The -1 tag of an unreadable picture, and any index outside the link list, is refused.
    if (!imageLinks || tag < 0 || tag >= imageLinks->LinkCount())
        return;
    // Uses the provider of the search that filled the list, not the combo box's current choice.
    const QString link = Search::fullSizeLink(providerIndex, imageLinks->GetLink(tag));
    const QString element = Search::imageElement(link);
    // An empty element means the link is not a web address: the window warns and stays open.
    if (element.isEmpty()) {
        boxes().message(QStringLiteral("The picture's address is not a web address: ") + link, QStringLiteral("Warning"),
                        MsgIcon::Warning, MsgOk);
        return;
    }
    imageTag = element;
    done(1);
}

/*
 * A search window that finds videos by keyword in a feed and shows each result as a thumbnail
 * button, or takes a watch link typed by the user, and ends with an embed element for the chosen
 * video. A search resets the page number and results and starts a run on the window's worker,
 * which reads the page and keyword on the main thread, fetches the feed and hands the parsing and
 * button building back to the main thread. A result button's pressed handler records the video's
 * player address before its menu opens; the menu then views the video in a browser or selects it,
 * which stores embedTag and closes the window with result 1.
 */
#include "Uimportvideo.h"

#include "Error.h"
#include "Myutility.h"
#include "ResultStrip.h"
#include "SearchLogic.h"
#include "Settings.h"
#include "ShownText.h"
#include "WebAddress.h"
#include "WebText.h"
#include "Shell.h"
#include "Uimportezine.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kButtonWidth = 145;
constexpr int kButtonHeight = 140;
// The property holding a result button's index into videos.
const char *const kTag = "tag";
}

TfImportVideo::TfImportVideo(QWidget *parent)
    : SearchWindow(QStringLiteral("Insert a YouTube(C) Video"), 134, QStringLiteral("Insert-Video.htm"), parent)
{
    setObjectName(QStringLiteral("fImportVideo"));
    resize(613, 303);
    eVideoLink = new QLineEdit(this);
    eVideoLink->setObjectName(QStringLiteral("eVideoLink"));
    Label4 = new QLabel(
        QStringLiteral("( Example ") + Settings::text(Search::VideoWatchPrefix) + QStringLiteral("kfjaldao )"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    AdvGlowButton1 = new QPushButton(QStringLiteral("Ok"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    QFont bold = font();
    bold.setBold(true);
    auto *orLabel = new QLabel(QStringLiteral("OR"), this);
    orLabel->setFont(bold);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The first item only shows the chosen video's title, so it stays disabled; btntestDropDown
    // sets its text.
    VideoTitle1 = PopupMenu1->addAction(QString());
    VideoTitle1->setObjectName(QStringLiteral("VideoTitle1"));
    VideoTitle1->setEnabled(false);
    PopupMenu1->addSeparator();
    Viewvideoinbrowser1 = PopupMenu1->addAction(QStringLiteral("View video in browser"));
    Selectthisvideo1 = PopupMenu1->addAction(QStringLiteral("Select this video"));

    auto *controls = new QGridLayout;
    controls->addWidget(new QLabel(QStringLiteral("Keyword"), this), 0, 0);
    controls->addWidget(eKeyword, 1, 0);
    controls->addWidget(btnSearch, 1, 1);
    controls->addWidget(btnStop, 1, 2);
    controls->addWidget(orLabel, 2, 0);
    controls->addWidget(new QLabel(QStringLiteral("Type your Youtube link"), this), 3, 0);
    controls->addWidget(eVideoLink, 4, 0);
    controls->addWidget(AdvGlowButton1, 4, 1);
    controls->addWidget(btnCancel, 4, 2);
    controls->addWidget(Label4, 5, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ScrollBox);
    layout->addLayout(controls);
    layout->addWidget(lStatus);

    connect(btnSearch, &QPushButton::clicked, this, &TfImportVideo::btnSearchClick);
    connect(btnStop, &QPushButton::clicked, this, &TfImportVideo::btnStopClick);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfImportVideo::AdvGlowButton1Click);
    connect(Viewvideoinbrowser1, &QAction::triggered, this, &TfImportVideo::Viewvideoinbrowser1Click);
    connect(Selectthisvideo1, &QAction::triggered, this, &TfImportVideo::Selectthisvideo1Click);
    thread.setOnExecute([this](WorkerThread &) { threadExecute(); });
}

TfImportVideo::~TfImportVideo()
{
    // The worker uses this window's fields: it ends before they go.
    endWorker();
    // The thumbnail buttons' tags index into videos, which is emptied only once the worker has
    // ended.
    videos.clear();
}

void TfImportVideo::FormShow()
{
    // Each showing starts without a selection, so an earlier choice is not handed back again.
    embedTag.clear();
    SearchWindow::FormShow();
}

void TfImportVideo::btnSearchClick()
{
    if (!searchAllowed())
        return;
    lStatus->show();
    lStatus->setText(QStringLiteral("Starting... "));
    // A stop left over from the last search would otherwise end this one at once.
    stopRequested = false;
    letMessagesRun();
    // The keyword is encoded once per search; MoreResults reuses it for later pages.
    encodedKeyword = FormUrlEncode(eKeyword->text());
    setSearching(true);
    pageNumber = 1;
    ClearResults();
    startRun();
}

void TfImportVideo::MoreResults()
{
    if (!nextPageAllowed())
        return;
    // Same keyword as the last search; ShowVideos has already advanced pageNumber to the next
    // page.
    startRun();
}

void TfImportVideo::btnStopClick()
{
    requestStop();
    if (dropWaitingStart())
        return;
    setSearching(false);
    ShowStatus(QStringLiteral("Stopping... "));
}

void TfImportVideo::threadExecute()
{
    const int run = workerRun();
    // The request's parts are read on the main thread: a Search may set them
    // while a disowned run is still at this point.
    int page = 1;
    QString keyword;
    thread.synchronize([&] {
        page = pageNumber;
        keyword = encodedKeyword;
        // A run that no longer owns the window reads the parts but leaves the shown results alone.
        if (ownsWindow(run))
            ClearResults();
    });
    const RunGuard guard = beginRun(run);
    const QString address = Search::videoFeedRequest(Settings::serviceAddress(Search::VideoFeedService), keyword, page);
    handOver(run, [this] { ShowStatus(QStringLiteral("Searching...")); });

    QString feed;
    // The fetch reports through this run's worker feedback and ends when the run's stop is set.
    const bool fetched = TfImportEzine::GetWebPage(feed, address, *workerFeedback(run), runStop());
    // Stopped: nothing more is shown.
    if (runStopped())
        return;
    if (fetched) {
        feed = BreakAfterTags(feed);
        handOver(run, [this, run, &feed] {
            try {
                ShowVideos(feed, run);
            } catch (const Error &e) {
                // A media block the XML reader refuses (or one nested too
                // deep to read) ends the page; what was shown so far stays.
                ShowStatus(QString());
                // The box shows the XML reader's message after the status is cleared.
                boxes().error(e.message());
            }
        });
    } else {
        // A failed fetch has already shown its box through the worker feedback; only the status is
        // cleared.
        handOver(run, [this] { ShowStatus(QString()); });
    }
}

void TfImportVideo::ClearResults()
{
    freeButtons();
    videos.clear();
}

void TfImportVideo::ShowVideos(const QString &feed, int run)
{
    const QStringList blocks = Search::mediaBlocks(feed);
    const int n = blocks.size();
    ShowStatus(QStringLiteral("Retrived %1 videos").arg(n));
    int i = 0;
    // Messages run inside the loop: a new showing of the window ends it.
    for (; i < n && !stopRequested && ownsWindow(run); ++i) {
        ShowStatus(QStringLiteral("Loading video %1 of %2").arg(i + 1).arg(n));
        // The run emptied videos before this page, so the new entry sits at index i, which the
        // button's tag records.
        videos.push_back(std::make_unique<Search::YoutubeVideo>(blocks.at(i)));
        const Search::YoutubeVideo &video = *videos.back();
        QPushButton *button =
            ScrollBox->addButton(kButtonWidth * i, kButtonWidth, kButtonHeight, QStringLiteral("Loading..."));
        resultButtons.push_back(button);
        letMessagesRun();
        try {
            // Messages keep running during the download, and stopRequested ends it early.
            const QString file = Search::downloadThumbnail(video.thumbnailUrl, boxes(), stopRequested, letMessagesRun);
            // A newer run owns the window: this page adds nothing more, not even the More button.
            if (!ownsWindow(run))
                return;
            // Stop during the download (which ended it) or right after it.
            if (stopRequested) {
                // The button leaves resultButtons before it is deleted, so that list never holds
                // the freed pointer.
                resultButtons.pop_back();
                delete button;
                break;
            }
            // A thumbnail that is missing or cannot be shown leaves the button as "Loading..."
            // with no menu.
            if (!file.isEmpty() && setButtonPicture(button, file)) {
                button->setToolTip(ShownText::bounded(video.videoDescription));
                button->setProperty(kTag, i);
                // Pressing the button opens the menu; the handler runs first.
                connect(button, &QPushButton::pressed, this, [this, button] { btntestDropDown(button); });
                button->setMenu(PopupMenu1);
            }
        } catch (const std::exception &) {
            // A failed result cannot be chosen: it loses its menu and its connections to this
            // window.
            button->setIcon(QIcon());
            button->setText(QStringLiteral("Failed"));
            button->setMenu(nullptr);
            button->disconnect(this);
        }
        letMessagesRun();
        letMessagesRun();
    }
    if (!ownsWindow(run))
        return;
    // Advanced even after a stop, so the More button asks for the page after this one.
    ++pageNumber;
    // i counts the results shown, e.g. 3 loaded gives the More button the same position argument a
    // fourth result would get.
    QPushButton *more = ScrollBox->addButton(kButtonWidth * i, kButtonWidth, kButtonHeight, QStringLiteral("I Need More"));
    more->setToolTip(QStringLiteral("Click here to search for more 10 videos"));
    connect(more, &QPushButton::clicked, this, &TfImportVideo::MoreResults);
    resultButtons.push_back(more);
    ShowStatus(QStringLiteral("Loaded %1 of %2 videos").arg(i).arg(n));
}

void TfImportVideo::btntestDropDown(QPushButton *sender)
{
    const int tag = sender->property(kTag).toInt();
    // A tag outside videos is ignored, leaving the menu's title and link as they were.
    if (tag < 0 || tag >= int(videos.size()))
        return;
    // Both menu items act on currentVideoLink, which only this handler sets for result buttons.
    currentVideoLink = videos[tag]->playerUrl;
    VideoTitle1->setText(ShownText::bounded(videos[tag]->videoTitle));
}

void TfImportVideo::Viewvideoinbrowser1Click()
{
    if (currentVideoLink.trimmed().isEmpty()) {
        boxes().error(QStringLiteral("Unexpected error: video link is empty"));
        return;
    }
    // An address with blanks inside it is refused along with anything else that is not a web
    // address.
    if (!isWebAddress(currentVideoLink.trimmed(), InnerBlanks::Refuse)) {
        boxes().message(QStringLiteral("The video's address is not a web address: ") + currentVideoLink,
                        QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return;
    }
    Shell::open(currentVideoLink);
}

void TfImportVideo::Selectthisvideo1Click()
{
    // An empty element means the link is not a web address; nothing is stored and the window stays
    // open.
    const QString element = Search::embedElement(currentVideoLink);
    if (element.isEmpty()) {
        boxes().message(QStringLiteral("The video's address is not a web address: ") + currentVideoLink,
                        QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return;
    }
    embedTag = element;
    done(1);
}

void TfImportVideo::AdvGlowButton1Click()
{
    const QString prefix = Settings::text(Search::VideoWatchPrefix);
    if (!Search::isWatchAddress(eVideoLink->text(), prefix)) {
        boxes().message(QStringLiteral("Please, type a YouTube video link in the form \r\n\r\n") + prefix
                            + QStringLiteral("lkadfals"),
                        QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return;
    }
    // The trimmed link then takes the same path as choosing a result from the menu.
    currentVideoLink = TrimBlanks(eVideoLink->text());
    Selectthisvideo1Click();
}

/*
 * Turns the selected .txt files of a chosen folder into posts of one blog. The user picks the
 * folder through the drive list or the folder tree, selects files, and chooses how titles and
 * paragraphs are taken; Import then sends each file through ReadTextFile, TextImport::makePost,
 * the duplicate question, NormalizeHTML in a hidden editor and TextImport::storePost. Dates come
 * from publishingRules, categories and tags from the pickers by blog type. The current folder is
 * kept as a property of the file list, and the single window lives in fImportTxt.
 */
#include "Uimporttxt.h"

#include "Blogrecord.h"
#include "Error.h"
#include "Feedback.h"
#include "HelpKey.h"
#include "ManageDates.h"
#include "PostEditorHost.h"
#include "THTMLed.h"
#include "TextImport.h"
#include "Ufcat.h"
#include "Ufinterval.h"
#include "ShownText.h"
#include "Uftags.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

// instance() creates the window on first use; the destructor sets this back to null.
TfImportTxt *fImportTxt = nullptr;

namespace {

const QString WarningCaption = QStringLiteral("Warning");

// A group box of radio buttons in two columns whose ids are their positions.
QGroupBox *radioGroup(QWidget *parent, const QString &name, const QString &caption, const QStringList &items, int checked,
                      QButtonGroup *&buttons)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    auto *grid = new QGridLayout(box);
    buttons = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items[i], box);
        radio->setObjectName(name + QString::number(i));
        buttons->addButton(radio, i);
        // Each item takes its own column of the first row, so the two items used here give two
        // columns.
        grid->addWidget(radio, 0, i);
    }
    // checked must be a valid position in items, or button(checked) is null; for rgTitle the 1
    // checks "First Line".
    buttons->button(checked)->setChecked(true);
    return box;
}

// Runs one step of the run; a failure is shown and the run goes on.
class StepError {
public:
    explicit StepError(TfImportTxt &window, Feedback &boxes) : m_window(window), m_boxes(boxes) {}
    void report(const std::exception &e)
    {
        // The message goes to the status bar and to an error box; the caller then goes on with the
        // next file.
        const QString text = TextImport::savingErrorText(exceptionMessage(e));
        m_window.SetStatus(text);
        m_boxes.error(text);
    }

private:
    TfImportTxt &m_window;
    Feedback &m_boxes;
};

}  // namespace

TfImportTxt::TfImportTxt(QWidget *parent) : ImportWindow(parent)
{
    setObjectName(QStringLiteral("fImportTxt"));
    setWindowTitle(QStringLiteral("Import TXT files"));
    // The editor is never shown; it exists only so NormalizeHTML can pass bodies through it.
    HTMLed1 = new THTMLed(this);
    HTMLed1->setObjectName(QStringLiteral("HTMLed1"));
    HTMLed1->setGeometry(0, 0, 572, 261);
    HTMLed1->setVisible(false);
    buildWindow();
    FormCreate();
}

TfImportTxt::~TfImportTxt()
{
    // The hidden editor goes before the rest of the window.
    delete HTMLed1;
    HTMLed1 = nullptr;
    // The global is cleared only when it points at this window, so instance() can make a new
    // window afterwards.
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
    // The editor is enabled just for loading the HTML and disabled again; what DocumentHTML
    // returns is what gets stored as the post body.
    HTMLed1->setEditorEnabled(true);
    HTMLed1->setDocumentHTML(html);
    HTMLed1->setEditorEnabled(false);
    return HTMLed1->DocumentHTML();
}

// ---------------------------------------------------------------------------
// the window

void TfImportTxt::buildWindow()
{
    QGroupBox *rules = buildSharedControls(QStringLiteral("Close"));
    stBlog = new QLabel(QStringLiteral("Import files for blog: "), Panel1);
    stBlog->setObjectName(QStringLiteral("stBlog"));
    auto *selectLabel = new QLabel(QStringLiteral("Select the directory"), Panel1);

    DriveComboBox1 = new QComboBox(Panel1);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    // Each drive item shows the native path but keeps the Qt path as its data, which activation
    // passes to setFolder.
    for (const QFileInfo &drive : QDir::drives())
        DriveComboBox1->addItem(QDir::toNativeSeparators(drive.absolutePath()), drive.absolutePath());

    m_folders = new QFileSystemModel(this);
    // The tree lists only folders and drives; files appear in the separate list.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // An empty root path lets the model cover the whole file system, drives included.
    m_folders->setRootPath(QString());
    DirectoryListBox1 = new QTreeView(Panel1);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(m_folders);
    DirectoryListBox1->setHeaderHidden(true);
    // Only the name column stays visible in the tree.
    for (int column = 1; column < m_folders->columnCount(); ++column)
        DirectoryListBox1->hideColumn(column);
    HelpKey::setKeyword(DirectoryListBox1, QStringLiteral("Import-from-Files.htm"));

    files = new QListWidget(Panel1);
    files->setObjectName(QStringLiteral("files"));
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *selectAll = new QAction(QStringLiteral("Select All"), files);
    selectAll->setObjectName(QStringLiteral("SelectAll1"));
    auto *unselect = new QAction(QStringLiteral("Clear selection"), files);
    unselect->setObjectName(QStringLiteral("Unselect1"));
    files->addActions({selectAll, unselect});
    // setFolder at the end of buildWindow replaces this text with the selection count.
    lNumber->setText(QStringLiteral("File to import: "));

    // rgTitle starts at "First Line" (id 1) and newPar at "New empty line" (id 0); ImportFiles
    // casts the checked ids to TextImport::TitleFrom and TextImport::Paragraphs.
    rgTitle = radioGroup(Panel1, QStringLiteral("rgTitle"), QStringLiteral(" Article Title is "),
                         {QStringLiteral("File Name"), QStringLiteral("First Line")}, 1, rgTitleButtons);
    newPar = radioGroup(Panel1, QStringLiteral("newPar"), QStringLiteral(" Start new paragraph on "),
                        {QStringLiteral("New empty line"), QStringLiteral("New line")}, 0, newParButtons);

    btnTag = new QPushButton(QStringLiteral("Tags"), Panel1);
    btnTag->setObjectName(QStringLiteral("btnTag"));

    auto *panel = new QGridLayout(Panel1);
    panel->addWidget(stBlog, 0, 0, 1, 2);
    panel->addWidget(selectLabel, 1, 0);
    panel->addWidget(DriveComboBox1, 2, 0);
    // The folder tree spans rows 3 to 6 of the first column while the file list, the count and the
    // two radio groups fill the second.
    panel->addWidget(DirectoryListBox1, 3, 0, 4, 1);
    panel->addWidget(files, 1, 1, 3, 1);
    panel->addWidget(lNumber, 4, 1);
    panel->addWidget(rgTitle, 5, 1);
    panel->addWidget(newPar, 6, 1);
    panel->addWidget(rules, 7, 0, 1, 2);
    auto *pickers = new QHBoxLayout;
    pickers->addWidget(btnCat);
    pickers->addWidget(btnTag);
    pickers->addStretch();
    panel->addLayout(pickers, 8, 0, 1, 2);

    btnTag->setAutoDefault(false);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    layOutWindow(StatusBar1);
    resize(640, 520);

    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int index) { setFolder(DriveComboBox1->itemData(index).toString()); });
    connect(DirectoryListBox1, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { setFolder(m_folders->filePath(index)); });
    // The folder tree loads in the background: once a folder on the way to
    // the chosen one is there, the chosen one is shown again.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        if (folder().startsWith(path))
            showFolderInTree();
    });
    connect(files, &QListWidget::itemSelectionChanged, this, [this] { filesClick(); });
    connect(files, &QListWidget::itemDoubleClicked, this, [this] { filesDblClick(); });
    connect(selectAll, &QAction::triggered, this, [this] { SelectAll1Click(); });
    connect(unselect, &QAction::triggered, this, [this] { Unselect1Click(); });
    connect(btnTag, &QPushButton::clicked, this, [this] { btnTagClick(); });
    // F1 on any listed control opens the help page keyed to DirectoryListBox1.
    HelpKey::attach(
        {DirectoryListBox1, DriveComboBox1, files, btnSelect, CheckBox1, btnCat, btnTag, btnImport, btnStop, btnCancel},
        DirectoryListBox1, [this](QWidget *) { ImportFromFileHelp(Qt::Key_F1); });

    // The window starts on the home folder, so the file list is filled before the first show.
    setFolder(QDir::homePath());
}

void TfImportTxt::setFolder(const QString &path)
{
    // folder() reads this property back for the tree, the file paths and the double-click.
    const QString folder = QDir(path).absolutePath();
    files->setProperty("folder", folder);
    showFolderInTree();
    // The list is rebuilt from scratch, so any selection is lost; only files matching *.txt,
    // sorted by name, are listed.
    files->clear();
    QDir dir(folder);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        new QListWidgetItem(icon, name, files);
    showSelectionCount();
}

void TfImportTxt::showFolderInTree()
{
    const QModelIndex index = m_folders->index(folder());
    // The model may not have loaded the folder yet; the directoryLoaded handler calls this again
    // later.
    if (!index.isValid())
        return;
    // Every ancestor is expanded so the chosen folder can be seen and scrolled to.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        DirectoryListBox1->expand(up);
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
}

QString TfImportTxt::folder() const
{
    return files->property("folder").toString();
}

void TfImportTxt::ImportForBlog(int blog, const QString &blogTitle)
{
    // Every handler that reports or reads the blog goes through m_host, so without one the window
    // is not shown at all.
    if (!m_host)
        throw Error(QStringLiteral("The import window has no main window to work for"));
    blogId = blog;
    stBlog->setText(QStringLiteral("Import files for blog: ") + blogTitle);
    // exec blocks until the window closes; openTextImport reloads the posts once it returns.
    exec();
}

// ---------------------------------------------------------------------------
// opening and closing

void TfImportTxt::FormCreate()
{
    publishingRules.reset();
    categoryList.clear();
    tagList.clear();
}

void TfImportTxt::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
    // The tree is brought to the folder again after showing, as the folder may have been set while
    // the window was hidden.
    showFolderInTree();
}

void TfImportTxt::FormShow()
{
    ImportWindow::FormShow();
    // btnTag appears only for WordPress, where btnCat picks categories; for other blogs btnCat
    // already picks tags.
    btnTag->setVisible(currentBlogIsWordPress());
    tagList.clear();
}

// ---------------------------------------------------------------------------
// the file list

int TfImportTxt::selectedCount() const
{
    return int(files->selectedItems().size());
}

void TfImportTxt::showSelectionCount()
{
    lNumber->show();
    lNumber->setText(QString::number(selectedCount()) + QStringLiteral(" files selected"));
}

void TfImportTxt::filesClick()
{
    showSelectionCount();
}

void TfImportTxt::SelectAll1Click()
{
    files->selectAll();
    showSelectionCount();
}

void TfImportTxt::Unselect1Click()
{
    files->clearSelection();
    showSelectionCount();
}

void TfImportTxt::filesDblClick()
{
    QListWidgetItem *item = files->currentItem();
    // Only a selected current item is opened, joined to the current folder.
    if (item && item->isSelected() && m_host)
        m_host->feedback().openDocument(QDir(folder()).filePath(item->text()));
}

void TfImportTxt::ImportFromFileHelp(int key)
{
    if (key == Qt::Key_F1 && m_host)
        m_host->ShowHelpPage(DirectoryListBox1);
}

// ---------------------------------------------------------------------------
// publishing rules, categories and tags

void TfImportTxt::btnTagClick()
{
    tagList.clear();
    if (m_tags && m_tags->exec() == 1)
        tagList = m_tags->tags();
}

QString TfImportTxt::currentBlogTitle()
{
    // Needs m_host; an Error from GetCurrentBlog goes to the click's error box.
    return m_host->GetCurrentBlog()->BlogTitle;
}

// ---------------------------------------------------------------------------
// the import

void TfImportTxt::btnImportClick()
{
    Feedback &boxes = m_host->feedback();
    const int count = selectedCount();
    if (count == 0) {
        boxes.message(QStringLiteral("Please, select at least one file to import"), QStringLiteral("Attention"),
                      MsgIcon::Warning, MsgOk);
        return;
    }
    // Ticked rules without a chosen set stop the import before anything is stored.
    if (CheckBox1->isChecked() && !publishingRules) {
        boxes.message(QStringLiteral("Please, define the publishing rules or uncheck the control"), WarningCaption,
                      MsgIcon::Warning, MsgOk);
        return;
    }
    const QString question =
        TextImport::readyQuestion(count, currentBlogTitle(), currentBlogIsWordPress(), categoryList, tagList);
    // Any answer but No starts the import.
    if (boxes.message(question, QStringLiteral("Ready?"), MsgIcon::Question, MsgYes | MsgNo) != MsgNo)
        ImportFiles();
}

QString TfImportTxt::ReadTextFile(const QString &fileName)
{
    try {
        // A file that cannot be read is reported and gives an empty text, which the run still
        // hands to makePost.
        return TextImport::readTextFile(QDir(folder()).filePath(fileName));
    } catch (const std::exception &e) {
        m_host->feedback().error(TextImport::readErrorText(fileName, exceptionMessage(e)));
        return QString();
    }
}

void TfImportTxt::SetStatus(const QString &text)
{
    StatusBar1->showMessage(ShownText::bounded(text));
    // Processing events here repaints the window and lets Stop and Cancel clicks land during the
    // run, which is how stopRequested changes inside the loop of ImportFiles.
    QApplication::processEvents();
}

void TfImportTxt::ImportFiles()
{
    Feedback &boxes = m_host->feedback();
    const bool wordPress = currentBlogIsWordPress();
    const auto titleFrom = TextImport::TitleFrom(rgTitleButtons->checkedId());
    const auto paragraphs = TextImport::Paragraphs(newParButtons->checkedId());
    StepError stepError(*this, boxes);

    progress->show();
    progress->setValue(0);
    // The maximum is the number of selected files; the bar steps after a file's saving step,
    // whether it stored or failed.
    progress->setMaximum(selectedCount());
    stopRequested = false;
    btnStop->setEnabled(true);
    btnImport->setEnabled(false);
    // With Panel1 disabled, folder, selection and options cannot change during the run.
    Panel1->setEnabled(false);
    setRunning(true);

    // The names are taken first: the list may not change under the run.
    QStringList names;
    for (int i = 0; i < files->count(); ++i)
        if (files->item(i)->isSelected())
            names << files->item(i)->text();

    for (const QString &name : names) {
        if (stopRequested)
            break;
        SetStatus(QStringLiteral("Loading ") + name);
        const QString text = ReadTextFile(name);
        const std::optional<TextImport::Post> post = TextImport::makePost(name, text, titleFrom, paragraphs);
        if (!post) {
            boxes.message(TextImport::noTitleText(name), WarningCaption, MsgIcon::Warning, MsgOk);
            continue;
        }
        try {
            SetStatus(QStringLiteral("Saving ") + name);
            // A file whose name is already a source of the blog is saved again only when the user
            // agrees; otherwise it is skipped.
            if (TextImport::isDuplicate(blogId, name)
                && !boxes.ask(TextImport::duplicateQuestion(name), WarningCaption, MsgIcon::Warning))
                continue;
            TextImport::StoredPost stored;
            stored.blogId = blogId;
            stored.title = post->title;
            stored.body = NormalizeHTML(post->body);
            if (publishingRules)
                stored.publishOn = publishingRules->NextDate();
            stored.source = name;
            // WordPress gets categories from btnCat and tags from btnTag; other blogs take
            // btnCat's list as tags.
            if (wordPress) {
                stored.categories = categoryList;
                stored.tags = tagList;
            } else {
                stored.tags = categoryList;
            }
            TextImport::storePost(stored);
            SetStatus(QStringLiteral("Saved!"));
        } catch (const std::exception &e) {
            stepError.report(e);
        }
        progress->setValue(progress->value() + 1);
    }

    // The run is marked over before closeIfRequested, so a close asked for during the run really
    // closes.
    setRunning(false);
    Panel1->setEnabled(true);
    if (stopRequested) {
        // Clearing the flag lets the next run start; a Cancel during this run still closes through
        // closeIfRequested.
        stopRequested = false;
        SetStatus(QStringLiteral("Stopped"));
        boxes.message(QStringLiteral("Stopped!"), QString(), MsgIcon::None, MsgOk);
    } else {
        boxes.message(QStringLiteral("Done"), QString(), MsgIcon::None, MsgOk);
        SetStatus(QStringLiteral("Done!"));
    }
    btnImport->setEnabled(true);
    btnStop->setEnabled(true);
    // openTextImport sets refreshPostList for the time of ImportForBlog and clears it afterwards.
    if (refreshPostList)
        refreshPostList();
    closeIfRequested();
}

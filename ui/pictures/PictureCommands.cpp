/*
 * Carries out the post editor's picture commands. The constructor fills in a file dialog and the
 * FTP transfer window for host functions left unset, and builds the picture menu. Menu actions,
 * keyboard commands and toolbar buttons each end in a handler that builds an img snippet and
 * pastes it through the clipboard. The local and FTP-picker paths note the shown post before their
 * long step.
 */
#include "PictureCommands.h"

#include "Blogrecord.h"
#include "Copyhtml.h"
#include "Error.h"
#include "Feedback.h"
#include "Guarded.h"
#include "PictureTags.h"
#include "THTMLed.h"
#include "Ufftp.h"
#include "Ufftpimages.h"
#include "Uimgurl.h"

#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>

namespace {

const QString NoFtpText =
    QStringLiteral("You cannot add local images because you have not configured an FTP account for this blog");

}

PictureCommands::PictureCommands(PictureHost host, TfImgURL *addressDialog, TfFtpImages *picker, QObject *parent)
    : QObject(parent),
      m_host(std::move(host)),
      m_addressDialog(addressDialog),
      m_picker(picker)
{
    if (!m_host.choosePictureFile) {
        m_host.choosePictureFile = [owner = m_host.owner] {
            return QFileDialog::getOpenFileName(owner, QStringLiteral("Select an image file"), QString(),
                                                QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.svg);;"
                                                               "All files (*)"));
        };
    }
    if (!m_host.upload) {
        m_host.upload = [](const QString &file, const QString &name, const FTPAccount &account) {
            // Read at call time: with no FTP window, the upload throws Error, which reaches the
            // caller.
            if (!fFtp)
                throw Error(QStringLiteral("The FTP transfer window is not available"));
            return fFtp->UploadImage(file, name, account);
        };
    }

    popupImg = new QMenu(m_host.owner);
    popupImg->setObjectName(QStringLiteral("popupImg"));
    // A disabled first entry serves as the menu's title.
    popupImg->addAction(QStringLiteral("Insert Image"))->setEnabled(false);
    popupImg->addSeparator();
    auto add = [this](const QString &text, const QKeySequence &keys, auto slot) {
        QAction *a = popupImg->addAction(text);
        a->setShortcut(keys);
        a->setShortcutVisibleInContextMenu(true);
        // Each action runs its handler through guarded with the host's feedback, as runCommand
        // does.
        connect(a, &QAction::triggered, this, [this, slot] { guarded(*m_host.feedback, [&] { (this->*slot)(); }); });
        return a;
    };
    add(QStringLiteral("From Local"), QKeySequence(QStringLiteral("Ctrl+J")), &PictureCommands::FromLocal1Click);
    add(QStringLiteral("From Sources"), QKeySequence(QStringLiteral("Ctrl+K")), &PictureCommands::FromInternet1Click);
    add(QStringLiteral("Providing Link"), QKeySequence(QStringLiteral("Ctrl+U")), &PictureCommands::ProvidingLink1Click);
}

bool PictureCommands::runCommand(EditorCommand command)
{
    void (PictureCommands::*handler)() = nullptr;
    switch (command) {
    case EditorCommand::LocalPicture:
        handler = &PictureCommands::FromLocal1Click;
        break;
    case EditorCommand::PictureByAddress:
        handler = &PictureCommands::ProvidingLink1Click;
        break;
    // Any other command gives false, so the caller's chain passes it on; PictureSearch, for one,
    // goes to the earlier handler.
    default:
        return false;
    }
    guarded(*m_host.feedback, [&] { (this->*handler)(); });
    return true;
}

void PictureCommands::insert(const QString &snippet)
{
    // Replaces the clipboard's contents with the snippet; the editor then pastes it at its cursor.
    CopyHTMLToClipBoard(QString(), snippet);
    m_host.editor->paste_document();
}

void PictureCommands::insertInto(quint64 post, const QString &snippet)
{
    // post was read before the upload or picker ran; if the editor moved to another post
    // meanwhile, only the status line is told, when it is set.
    if (shownPost() != post) {
        if (m_host.status)
            m_host.status(QLatin1String(NotInsertedText));
        return;
    }
    insert(snippet);
}

std::unique_ptr<BlogRecord> PictureCommands::blogWithFtp()
{
    std::unique_ptr<BlogRecord> blog = m_host.currentBlog ? m_host.currentBlog() : nullptr;
    // Refused with one message when there is no blog, when the blog has no FTP account, or when
    // its host is blank.
    if (!blog || !blog->ftpAccount || blog->ftpAccount->FTPHost.trimmed().isEmpty()) {
        m_host.feedback->error(NoFtpText);
        return nullptr;
    }
    return blog;
}

void PictureCommands::FromLocal1Click()
{
    std::unique_ptr<BlogRecord> blog = blogWithFtp();
    if (!blog)
        return;
    const QString path = m_host.choosePictureFile();
    if (path.isEmpty())
        return;
    const FTPAccount &account = *blog->ftpAccount;
    const QString name = PictureTags::fileNameOf(path);
    // The file's own name becomes the remote name, so it must pass isPlainFileName before anything
    // is built or sent.
    if (!PictureTags::isPlainFileName(name)) {
        m_host.feedback->error(QStringLiteral("\"%1\" is not a file name that can be uploaded").arg(name));
        return;
    }
    QString snippet;
    try {
        snippet = PictureTags::ftpImageTag(account.FTPFullURL, name);  // checked before anything is sent
    } catch (const Error &e) {
        m_host.feedback->error(e.message());
        return;
    }
    // Noted before the upload, which may take long; insertInto compares it afterwards.
    const quint64 post = shownPost();
    // A failed upload has already shown its own message, so nothing more is said here.
    if (!m_host.upload(path, name, account))
        return;
    insertInto(post, snippet);
}

void PictureCommands::ProvidingLink1Click()
{
    // The dialog is held by a QPointer: once it is destroyed, the command does nothing.
    if (!m_addressDialog || m_addressDialog->exec() != QDialog::Accepted)
        return;
    insert(PictureTags::addressImageTag(m_addressDialog->eURL->text()));
}

void PictureCommands::FromInternet1Click()
{
    if (m_host.runCommand)
        m_host.runCommand(EditorCommand::PictureSearch);
}

void PictureCommands::FtpImagesClick()
{
    std::unique_ptr<BlogRecord> blog = blogWithFtp();
    if (!blog || !m_picker)
        return;
    const quint64 post = shownPost();
    if (m_picker->SelectImage(*blog->ftpAccount) == QDialog::Accepted)
        insertInto(post, m_picker->imageTag);
}

void PictureCommands::HTMLed11ToolButtonClick(const QString &toolbar, int index, const QString &, bool &cancel)
{
    if (toolbar != QLatin1String("Toolbar1"))
        return;
    // Only Toolbar1's FTP picture and picture buttons are taken; setting cancel stops the
    // control's own action and, as installed, the earlier toolbar hook.
    if (index == THTMLed::FtpPictureButton) {
        cancel = true;
        guarded(*m_host.feedback, [this] { FtpImagesClick(); });
    } else if (index == THTMLed::PictureButton) {
        cancel = true;
        popupImg->popup(QCursor::pos());
    }
}

void PictureCommands::HTMLed11FTPError(int, const QString &errDesc)
{
    // The error number is not shown, only the text, under the caption "Error in FTP".
    m_host.feedback->error(errDesc, QStringLiteral("Error in FTP"));
}

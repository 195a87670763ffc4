#pragma once

#include "EditorCommand.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class Feedback;
class QAction;
class QMenu;
class QWidget;
class THTMLed;
class TfFtpImages;
class TfImgURL;
struct BlogRecord;
struct FTPAccount;

// What the picture commands need from the window that hosts the editor.
struct PictureHost {
    QWidget *owner = nullptr;
    THTMLed *editor = nullptr;
    Feedback *feedback = nullptr;
    // The current blog's record (null when there is none).
    std::function<std::unique_ptr<BlogRecord>()> currentBlog;
    // Runs an editor command as the window runs it (here the picture search).
    std::function<void(EditorCommand command)> runCommand;
    // The chosen picture file, empty when cancelled (a file dialog unless set).
    std::function<QString()> choosePictureFile;
    // Stores a local file in the account's folder; true on success, the
    // failure already shown (the FTP transfer window unless set).
    std::function<bool(const QString &localFile, const QString &remoteName, const FTPAccount &account)> upload;
    // Which post the editor shows (it changes when another post comes into
    // the editor), and the window's status line.
    std::function<quint64()> shownPost;
    std::function<void(const QString &text)> status;
};

// The picture commands of the post editor: the picture menu ("From Local",
// "From Sources", "Providing Link"), the local picture by FTP, the picture by
// address, the FTP picture picker and the editor control's picture buttons.
// Each ends by putting the img element on the clipboard in the "HTML Format"
// and pasting it at the editor's cursor. A picture goes only into the post
// it was asked for: when another post is shown by the time the transfer or
// the picker ends, nothing is inserted and the status line says so.
class PictureCommands : public QObject {
    Q_OBJECT
public:
    PictureCommands(PictureHost host, TfImgURL *addressDialog, TfFtpImages *picker, QObject *parent = nullptr);

    // Runs a keyboard command of the editor; false for a command that is
    // not a picture command of this object (LocalPicture, PictureByAddress).
    bool runCommand(EditorCommand command);

    void FromLocal1Click();  // "From Local": uploads a chosen file to the blog's FTP folder and inserts it
    void ProvidingLink1Click();  // "Providing Link": inserts the picture at the address typed in
    void FromInternet1Click();  // "From Sources": opens the picture search
    void FtpImagesClick();  // inserts a picture chosen in the blog's FTP folder
    // The editor control's toolbar buttons: 25 opens the FTP picture picker,
    // 24 the picture menu; both cancel the control's own action.
    void HTMLed11ToolButtonClick(const QString &toolbar, int index, const QString &buttonName, bool &cancel);
    void HTMLed11FTPError(int errNo, const QString &errDesc);

    // Copies snippet to the clipboard and pastes it into the editor.
    void insert(const QString &snippet);

    QMenu *popupImg;

    // The status text when the post asked for is no longer shown.
    static constexpr const char *NotInsertedText = "Picture not inserted: its post is no longer in the editor";

private:
    // The current blog's FTP account, or null after the refusal was shown.
    std::unique_ptr<BlogRecord> blogWithFtp();
    quint64 shownPost() const { return m_host.shownPost ? m_host.shownPost() : 0; }
    // Inserts snippet when the post shown is still the one asked for.
    void insertInto(quint64 post, const QString &snippet);

    PictureHost m_host;
    QPointer<TfImgURL> m_addressDialog;
    QPointer<TfFtpImages> m_picker;
};

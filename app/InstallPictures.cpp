/*
 * Wires the picture commands into the post editor. It reuses or creates the shared picture windows
 * and points their feedback at the main window's current boxes. It then builds a PictureHost whose
 * callbacks reach the main window and the editor. The two picture shortcuts and the editor
 * control's tool-button and FTP-error events are routed into the PictureCommands object.
 */
#include "InstallPictures.h"

#include "MainWindowBoxes.h"
#include "PictureCommands.h"
#include "THTMLed.h"
#include "TPostEditor.h"
#include "Ufftpimages.h"
#include "Uimgurl.h"
#include "Umain.h"

#include <QLabel>

void installPictureCommands(TfMain &main)
{
    auto *boxes = new MainWindowBoxes(main);
    // Created only when missing. The lambda clears the global when the window is destroyed, so a
    // later call makes a new one.
    if (!fImgURL) {
        fImgURL = new TfImgURL(&main);
        QObject::connect(fImgURL, &QObject::destroyed, [] { fImgURL = nullptr; });
    }
    if (!fFtpImages)
        fFtpImages = new TfFtpImages(&main);  // clears fFtpImages itself when destroyed
    fFtpImages->setFeedback(boxes);
    fFtpImages->showHelp = [&main](QWidget *control) { main.ShowHelpPage(control); };
    fImgURL->setFeedback(boxes);

    TPostEditor *editor = main.postEditor;
    // Each callback is read when a command runs, so it sees the current blog, the shown post and
    // the status panel at that moment.
    PictureHost host;
    host.owner = &main;
    host.editor = editor->HTMLed2;
    host.feedback = boxes;
    host.currentBlog = [&main] { return main.GetCurrentBlog(); };
    host.runCommand = [editor](EditorCommand command) { editor->runEditorCommand(command); };
    host.shownPost = [editor] { return editor->shownPost(); };
    host.status = [&main](const QString &text) { main.StatusBar1Panel0->setText(text); };
    auto *commands = new PictureCommands(std::move(host), fImgURL, fFtpImages, &main);

    // Each registration captures its own command value, so one runCommand serves both shortcuts.
    for (EditorCommand command : {EditorCommand::LocalPicture, EditorCommand::PictureByAddress})
        editor->setEditorCommand(command, [commands, command] { commands->runCommand(command); });
    // The existing button handler is moved out and chained. The picture commands see every click
    // first, and the previous handler runs only if they did not set cancel.
    auto previousButton = std::move(editor->HTMLed2->OnToolButtonClick);
    editor->HTMLed2->OnToolButtonClick = [commands, previousButton](THTMLed *sender, const QString &toolbar, int &index,
                                                                    const QString &name, bool &cancel) {
        commands->HTMLed11ToolButtonClick(toolbar, index, name, cancel);
        if (!cancel && previousButton)
            previousButton(sender, toolbar, index, name, cancel);
    };
    editor->HTMLed2->OnFTPError = [commands](THTMLed *, int errNo, const QString &errDesc) {
        commands->HTMLed11FTPError(errNo, errDesc);
    };
}

/*
 * Hooks the picture commands into the main window's post editor. It makes sure the address dialog
 * and FTP picker exist and hands them the window's boxes. It then puts new handlers in front of
 * the editor's command runner and the HTML control's toolbar hook, so picture commands are taken
 * here and anything else reaches the handler that was there before.
 */
#include "InstallPictures.h"

#include "PictureCommands.h"
#include "THTMLed.h"
#include "TPostEditor.h"
#include "Ufftpimages.h"
#include "Uimgurl.h"
#include "Umain.h"

namespace {

// The main window's message boxes as they are when a box is shown (the
// window's feedback may be replaced after the commands were installed).
class MainWindowBoxes : public QObject, public Feedback {
public:
    // Parented to the window; each call asks main.feedback() afresh.
    explicit MainWindowBoxes(TfMain &main) : QObject(&main), m_main(main) {}
    void status(const QString &text) override { m_main.feedback().status(text); }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        return m_main.feedback().message(text, caption, icon, buttons);
    }

private:
    TfMain &m_main;
};

}

void installPictureCommands(TfMain &main)
{
    auto *boxes = new MainWindowBoxes(main);
    if (!fImgURL) {
        fImgURL = new TfImgURL(&main);
        QObject::connect(fImgURL, &QObject::destroyed, [] { fImgURL = nullptr; });
    }
    if (!fFtpImages)
        fFtpImages = new TfFtpImages(&main);   // clears fFtpImages itself when destroyed
    fFtpImages->setFeedback(boxes);
    fFtpImages->showHelp = [&main](QWidget *control) { main.ShowHelpPage(control); };
    fImgURL->setFeedback(boxes);

    TPostEditor *editor = main.postEditor;
    // shownPost and status stay unset, so PictureCommands reads every post as 0 and insertInto
    // never withholds a picture.
    PictureHost host;
    host.owner = &main;
    host.editor = editor->HTMLed2;
    host.feedback = boxes;
    host.currentBlog = [&main] { return main.GetCurrentBlog(); };
    // Reads editor->runEditorCommand at call time, so PictureSearch passes through the chain built
    // below: PictureCommands::runCommand returns false for it, and the earlier handler runs it.
    host.runCommand = [editor](int command) {
        if (editor->runEditorCommand)
            editor->runEditorCommand(command);
    };
    auto *commands = new PictureCommands(std::move(host), fImgURL, fFtpImages, &main);

    auto previous = std::move(editor->runEditorCommand);
    editor->runEditorCommand = [commands, previous](int command) {
        if (!commands->runCommand(command) && previous)
            previous(command);
    };
    auto previousButton = std::move(editor->HTMLed2->OnToolButtonClick);
    editor->HTMLed2->OnToolButtonClick = [commands, previousButton](THTMLed *sender, const QString &toolbar,
                                                                    int &index, const QString &name, bool &cancel) {
        commands->HTMLed11ToolButtonClick(toolbar, index, name, cancel);
        // A picture button sets cancel, so the earlier hook never sees it.
        if (!cancel && previousButton)
            previousButton(sender, toolbar, index, name, cancel);
    };
    editor->HTMLed2->OnFTPError = [commands](THTMLed *, int errNo, const QString &errDesc) {
        commands->HTMLed11FTPError(errNo, errDesc);
    };
}

#pragma once

class TfMain;

// Gives the post editor its picture commands: Ctrl+J (local picture by FTP)
// and Ctrl+U (picture by address) through the editor's command callback,
// the editor control's picture buttons (the picture menu and the FTP picture
// picker) and its FTP error box. Codes it does not handle go on to the
// command callback that was set before, so the picture search, translation
// and video commands can be installed before or after this one.
// Makes fImgURL and fFtpImages (owned by the main window) when missing.
void installPictureCommands(TfMain &main);

#pragma once

class TfMain;

// Gives the post editor its picture commands: Ctrl+J (local picture by FTP)
// and Ctrl+U (picture by address) registered in the editor's command table,
// the editor control's picture buttons (the picture menu and the FTP picture
// picker) and its FTP error box. "From Sources" runs whatever the table holds
// for the picture search, so that may be installed before or after this.
// Makes fImgURL and fFtpImages (owned by the main window) when missing.
void installPictureCommands(TfMain &main);

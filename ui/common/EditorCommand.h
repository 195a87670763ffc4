#pragma once

// The post editor's keyboard commands. The values are the codes the editor
// stores while a command waits for its timer.
enum class EditorCommand {
    None = 0,  // nothing pending yet
    LocalPicture = 1,  // Ctrl+J: a picture from the user's disk, uploaded by FTP
    PictureByAddress = 2,  // Ctrl+U: a picture by its typed address
    PictureSearch = 3,  // Ctrl+K: the picture search
    Translation = 4,  // Ctrl+Y: the translation
    Video = 5,  // Ctrl+W and btnVideo: the video search
    Save = 6,  // Ctrl+S: the deferred save
};

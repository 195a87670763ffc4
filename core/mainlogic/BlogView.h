#pragma once

#include <QString>

// What the main window shows for the current blog, by its kind.
struct BlogView {
    bool bloggerPicture = false;  // picture 0 (Blogger) or 1 (WordPress)
    QString typeHint;  // "Blog Type: BLOGGER" / "Blog Type: WORDPRESS"
    int menuImage = 11;  // image of the "current blog" submenu (12 Blogger, 11 WordPress)
    bool emailPicture = false;  // picture 3 (e-mail) or 2 (remote control)
    QString postHint;  // "Post via: EMAIL" / "Post via: REMOTE CONTROL"
    bool showEmail = false;  // pEmail
    bool showWordPress = false;  // pWP
    bool showCategories = false;  // pCategories (and the category tree is loaded)
    bool showTags = false;  // pAllTags
    bool ftpTicked = false;  // cbFTP; the FTP edits are grey when false

    static BlogView of(const QString &blogType, const QString &postVia, const QString &ftpHost);
};

// The grey of the FTP edits of a blog without an FTP account (227, 227, 227).
inline constexpr unsigned FtpGreyRgb = 0xE3E3E3;

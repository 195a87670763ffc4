#pragma once

#include <QString>
#include <QTimer>
#include <functional>

namespace TestSupport {

// Opens an import window for the blog, runs what the user does once the
// window's modal loop runs, then closes the window with Cancel when it is
// still open.
template <class ImportWindow>
void runImportWindow(ImportWindow &window, int blogId, const std::function<void()> &user)
{
    QTimer::singleShot(0, &window, [&] {
        user();
        if (window.isVisible())
            window.btnCancelClick();
    });
    window.ImportForBlog(blogId, QStringLiteral("My blog"));
}
}

/*
 * Creates the blog-list window, whose help requests go to the main window while it exists. It
 * publishes the window in fBlogList, clears that global when this window is destroyed, and
 * installs the pickBlog hook.
 */
#include "InstallBlogList.h"

#include "MainWindowBoxes.h"
#include "Ubloglist.h"
#include "Umain.h"

#include <QLineEdit>
#include <QPointer>

void installBlogList(TfMain &main)
{
    auto *boxes = new MainWindowBoxes(main);
    auto *list = new TfBlogList(
        *boxes,
        [window = QPointer<TfMain>(&main)](QWidget *control) {
            if (window)
                window->ShowHelpPage(control);
        },
        &main);
    fBlogList = list;
    QObject::connect(list, &QObject::destroyed, [list] {
        if (fBlogList == list)
            fBlogList = nullptr;
    });
    // Returns nullopt once the list window is gone. ViewBlogListExecute then moves to no blog;
    // otherwise it looks up the returned Blog_id.
    main.hooks.pickBlog = [list = QPointer<TfBlogList>(list)]() -> std::optional<int> {
        if (!list)
            return std::nullopt;
        return list->Execute();
    };
}

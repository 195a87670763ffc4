#include "InstallBlogList.h"

#include "Ubloglist.h"
#include "Umain.h"

#include <QLineEdit>
#include <QPointer>
#include <memory>

namespace {
// The main window's message boxes as they are when a box is shown (a window
// may be given other boxes after the blog list was made).
class MainWindowBoxes : public Feedback {
public:
    explicit MainWindowBoxes(TfMain &main) : m_main(&main) {}
    void status(const QString &text) override
    {
        if (m_main)
            m_main->feedback().status(text);
    }
    int message(const QString &text, const QString &caption, MsgIcon icon, int buttons) override
    {
        return m_main ? m_main->feedback().message(text, caption, icon, buttons) : MsgOk;
    }

private:
    QPointer<TfMain> m_main;
};
}

void installBlogList(TfMain &main)
{
    auto boxes = std::make_shared<MainWindowBoxes>(main);
    auto *list = new TfBlogList(*boxes, [window = QPointer<TfMain>(&main)](QWidget *control) {
        if (window)
            window->ShowHelpPage(control);
    }, &main);
    fBlogList = list;
    // The boxes live as long as the list.
    QObject::connect(list, &QObject::destroyed, [list, boxes] {
        if (fBlogList == list)
            fBlogList = nullptr;
    });
    main.hooks.pickBlog = [list = QPointer<TfBlogList>(list)]() -> std::optional<int> {
        if (!list)
            return std::nullopt;
        return list->Execute();
    };
}

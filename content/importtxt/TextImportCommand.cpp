#include "TextImportCommand.h"

#include "Blogrecord.h"
#include "PostEditorHost.h"
#include "ProgramClosing.h"
#include "TPostEditor.h"
#include "Pickers.h"
#include "Ufinterval.h"
#include "Uftags.h"
#include "Uimporttxt.h"

void openTextImport(PostEditorHost &host, TPostEditor &editor)
{
    const std::unique_ptr<BlogRecord> blog = host.GetCurrentBlog();
    editor.settleCurrentPost();  // offers to save a changed post

    createPickers(
        host, [&editor](QTreeWidget *tree, QWidget *busyPanel) { editor.RefreshWpCategories(tree, busyPanel); },
        editor.window());

    TfImportTxt *window = TfImportTxt::instance();
    window->setContext(&host, editor.fInterval ? editor.fInterval : fInterval, fCat, fTags);
    window->refreshPostList = [&editor] {
        if (editor.tbArticles.isOpen())
            editor.tbArticles.refresh();
    };
    struct Detach {
        TfImportTxt *window;
        ~Detach() { window->refreshPostList = nullptr; }
    } detach{window};
    window->ImportForBlog(blog->Blog_id, blog->BlogTitle);

    // The program closing (the window went with it) has nothing to show again.
    if (ProgramClosing::closing())
        return;
    editor.reloadPosts();  // counter, both views and the categories of the current post
}

#pragma once

#include "BlogSearch.h"
#include "DataSource.h"
#include "TableDataset.h"

#include <QDialog>
#include <functional>
#include <optional>

class Feedback;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Data {
class DataGrid;
}

// "Blog's list": every blog in a grid; the search moves the grid from one
// blog whose title contains the searched text to the next. The window is
// kept for the whole run; every showing starts a new search.
class TfBlogList : public QDialog {
    Q_OBJECT
public:
    // "No Record Found" goes to boxes; F1 calls showHelp with eBlogTitle.
    explicit TfBlogList(Feedback &boxes, std::function<void(QWidget *)> showHelp = {}, QWidget *parent = nullptr);

    // Shows the window modally; the Blog_id of the blog chosen with "Select"
    // (or a double click), nothing after "Cancel" or when there is no blog.
    std::optional<int> Execute();

    // --- handlers ---
    void FormShow();
    void eBlogTitleChange();
    void btnNextClick();
    void btnPrevClick();
    void AdvGlowButton1Click();  // "Select"
    void RxDBGrid2DblClick();  // a double click on a blog selects it, as "Select"
    void BlogListHelp(int key);

    // The system's default beep (QApplication::beep unless replaced).
    std::function<void()> beep;

    // --- datasets ---
    Data::TableDataset tbBlogs{QStringLiteral("blogs")};
    Data::DataSource dsBlogs{&tbBlogs};
    BlogMatches query;
    bool newSearch = true;

    // --- controls ---
    QLabel *Label1;
    QLineEdit *eBlogTitle;
    QPushButton *btnNext, *btnPrev;
    Data::DataGrid *RxDBGrid2;
    QPushButton *AdvGlowButton1, *AdvGlowButton2;  // "Select", "Cancel"

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Makes the blogs row with that Blog_id current (the grid follows).
    void showMatch();

    Feedback &m_boxes;
    std::function<void(QWidget *)> m_showHelp;
};

// The program's blog list, made at start and kept for the whole run.
extern TfBlogList *fBlogList;

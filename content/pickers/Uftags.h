#pragma once

#include <QDialog>
#include <QStringList>

class PostEditorHost;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Tags": a free list of tag texts for the imports to attach to the posts
// they create. It only collects a choice: after OK the import reads tags().
// The list keeps its items for the whole run, across openings and blogs.
class TfTags : public QDialog {
    Q_OBJECT
public:
    explicit TfTags(PostEditorHost &host, QWidget *parent = nullptr);
    ~TfTags() override;

    // Every item of the list, in the order added (duplicates kept).
    QStringList tags() const;

    void FormShow();
    void eTagKeyPress(int key);
    void btnAddClick();
    void Clear1Click();  // "Delete Selected"
    void Clear2Click();  // "Clear"
    void AdvGlowButton1Click();  // "Ok"
    void AdvGlowButton2Click();  // "Cancel"
    void TagHelp(int key);

    QLabel *stBlog;
    QLineEdit *eTag;
    QPushButton *btnAdd;
    QListWidget *lTag;
    QPushButton *AdvGlowButton1, *AdvGlowButton2;

    // Closing by the title bar or Esc answers 2, like Cancel.
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PostEditorHost &m_host;
};

// The program's tag picker (made with the first import that needs it).
extern TfTags *fTags;

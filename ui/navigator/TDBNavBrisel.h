#pragma once

// A data navigator: a row of ten buttons that move through and edit the rows
// of a data source, each with a caption under (or beside) its picture, and a
// "focus" font that marks the button under the mouse.
//
//   auto *nav = new TDBNavBrisel(this);
//   nav->setObjectName(QStringLiteral("DBNavBrisel1"));
//   nav->setSource(&dsReplace);
//   nav->setVisibleButtons({TDBNavBrisel::nbDelete, TDBNavBrisel::nbEdit,
//                           TDBNavBrisel::nbPost, TDBNavBrisel::nbCancel});
//   nav->SetLabels({"", "", "", "", "", "Delete", "Edit", "Confirm", "Cancel"});
//   nav->SetLayout(blGlyphBottom);
//
// Button i takes caption i of Labels; buttons past the end of Labels have
// no caption and lines past the tenth are ignored.
#include "DataSource.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>

class Feedback;
class WidgetFeedback;

// Where the picture goes; each value names the side the caption is on.
enum TLayoutType : quint8 { blGlyphRight, blGlyphLeft, blGlyphBottom, blGlyphTop };
Q_DECLARE_METATYPE(TLayoutType)

// One navigator button: a picture and a caption, placed as its layout says.
class TNavButton : public QToolButton {
    Q_OBJECT
public:
    enum Placement { GlyphLeft, GlyphRight, GlyphTop, GlyphBottom };
    explicit TNavButton(QWidget *parent = nullptr);
    void setPlacement(Placement placement);
    Placement placement() const { return m_placement; }
    void setGlyph(const QPixmap &glyph);
    QPixmap glyph() const { return m_glyph; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Placement m_placement = GlyphLeft;
    QPixmap m_glyph;
};

class TDBNavBrisel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TLayoutType Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(QStringList Labels READ Labels WRITE SetLabels)
    Q_PROPERTY(QFont FocusFont READ FocusFont WRITE SetFocusFont)
    Q_PROPERTY(QPixmap GlyphFirst READ GetGlyph1 WRITE SetGlyph1)
    Q_PROPERTY(QPixmap GlyphPrior READ GetGlyph2 WRITE SetGlyph2)
    Q_PROPERTY(QPixmap GlyphNext READ GetGlyph3 WRITE SetGlyph3)
    Q_PROPERTY(QPixmap GlyphLast READ GetGlyph4 WRITE SetGlyph4)
    Q_PROPERTY(QPixmap GlyphInsert READ GetGlyph5 WRITE SetGlyph5)
    Q_PROPERTY(QPixmap GlyphDelete READ GetGlyph6 WRITE SetGlyph6)
    Q_PROPERTY(QPixmap GlyphEdit READ GetGlyph7 WRITE SetGlyph7)
    Q_PROPERTY(QPixmap GlyphPost READ GetGlyph8 WRITE SetGlyph8)
    Q_PROPERTY(QPixmap GlyphCancel READ GetGlyph9 WRITE SetGlyph9)
    Q_PROPERTY(QPixmap GlyphRefresh READ GetGlyph10 WRITE SetGlyph10)
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int ButtonCount = 10;

    explicit TDBNavBrisel(QWidget *owner = nullptr);
    ~TDBNavBrisel() override;

    void setSource(Data::DataSource *source);
    Data::DataSource *source() const { return m_source; }
    Data::TableDataset *dataset() const;
    void setVisibleButtons(const QList<Button> &buttons);

    // The delete confirmation's box (a message box over this control unless
    // set). A failing action is reported through Data::reportError.
    void setFeedback(Feedback *feedback) { m_feedback = feedback; }
    // Asks before Delete ("Delete record?"); on by default.
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    // Runs in place of a button's own action when it returns true.
    std::function<bool(Button button)> overrideAction;

    TLayoutType Layout() const { return layout; }
    void SetLayout(TLayoutType value);
    QStringList Labels() const { return labels; }
    void SetLabels(const QStringList &list);
    QFont FocusFont() const { return focusFont; }
    void SetFocusFont(const QFont &font);

    QPixmap GetGlyph(Button button) const;
    void SetGlyph(Button button, const QPixmap &glyph);
    // The pictures of buttons 0 to 9 (properties GlyphFirst to GlyphRefresh).
    QPixmap GetGlyph1() const { return GetGlyph(nbFirst); }
    void SetGlyph1(const QPixmap &g) { SetGlyph(nbFirst, g); }
    QPixmap GetGlyph2() const { return GetGlyph(nbPrior); }
    void SetGlyph2(const QPixmap &g) { SetGlyph(nbPrior, g); }
    QPixmap GetGlyph3() const { return GetGlyph(nbNext); }
    void SetGlyph3(const QPixmap &g) { SetGlyph(nbNext, g); }
    QPixmap GetGlyph4() const { return GetGlyph(nbLast); }
    void SetGlyph4(const QPixmap &g) { SetGlyph(nbLast, g); }
    QPixmap GetGlyph5() const { return GetGlyph(nbInsert); }
    void SetGlyph5(const QPixmap &g) { SetGlyph(nbInsert, g); }
    QPixmap GetGlyph6() const { return GetGlyph(nbDelete); }
    void SetGlyph6(const QPixmap &g) { SetGlyph(nbDelete, g); }
    QPixmap GetGlyph7() const { return GetGlyph(nbEdit); }
    void SetGlyph7(const QPixmap &g) { SetGlyph(nbEdit, g); }
    QPixmap GetGlyph8() const { return GetGlyph(nbPost); }
    void SetGlyph8(const QPixmap &g) { SetGlyph(nbPost, g); }
    QPixmap GetGlyph9() const { return GetGlyph(nbCancel); }
    void SetGlyph9(const QPixmap &g) { SetGlyph(nbCancel, g); }
    QPixmap GetGlyph10() const { return GetGlyph(nbRefresh); }
    void SetGlyph10(const QPixmap &g) { SetGlyph(nbRefresh, g); }

    TNavButton *button(Button b) const { return m_buttons[b]; }
    // Every button back to the control's own font.
    void Repaint();
    // Runs a button's action as a click does.
    void BtnClick(Button b);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void InitLabels();
    void LabelsChanged() { InitLabels(); }
    void MyMouseMove(TNavButton *sender);
    void updateButtons();
    void runAction(Button b);
    Feedback &feedback();

    TLayoutType layout = blGlyphRight;
    QStringList labels;
    QFont focusFont;

    std::array<TNavButton *, ButtonCount> m_buttons{};
    QPointer<Data::DataSource> m_source;
    QPointer<Data::TableDataset> m_watched;
    QList<QMetaObject::Connection> m_connections;
    Feedback *m_feedback = nullptr;
    std::unique_ptr<WidgetFeedback> m_ownFeedback;
    bool m_confirmDelete = true;
};

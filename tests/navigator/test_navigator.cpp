// The captioned data navigator over a table of the sandbox database.
#include "Database.h"
#include "RecordingFeedback.h"
#include "TDBNavBrisel.h"
#include "TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Captions in button index order, from 0 up to ButtonCount.
QStringList captions(const TDBNavBrisel &nav)
{
    QStringList out;
    for (int i = 0; i < TDBNavBrisel::ButtonCount; ++i)
        out << nav.button(TDBNavBrisel::Button(i))->text();
    return out;
}

TEST(NavigatorLabels, CaptionsByButtonIndex)
{
    TDBNavBrisel nav;
    // The test expects ten buttons, all without a caption at first.
    EXPECT_EQ(captions(nav), QStringList(10, QString()));

    // Nine lines, as on the replacement window: Refresh keeps no caption.
    nav.SetLabels({"", "", "", "", "", "Delete", "Edit", "Confirm", "Cancel"});
    EXPECT_EQ(captions(nav), (QStringList{"", "", "", "", "", "Delete", "Edit", "Confirm", "Cancel", ""}));

    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QString::number(i);
    nav.SetLabels(twelve);
    // Buttons take only the first ten of twelve labels, yet Labels() returns all twelve.
    EXPECT_EQ(captions(nav), twelve.mid(0, 10));
    EXPECT_EQ(nav.Labels(), twelve);

    // An empty list clears every caption.
    nav.SetLabels({});
    EXPECT_EQ(captions(nav), QStringList(10, QString()));
}

TEST(NavigatorLayout, PicturePlacement)
{
    TDBNavBrisel nav;
    // Each layout maps to the opposite placement: blGlyphRight gives GlyphLeft, blGlyphBottom
    // gives GlyphTop, and so on.
    const struct {
        TLayoutType layout;
        TNavButton::Placement placement;
    } cases[] = {{blGlyphRight, TNavButton::GlyphLeft},
                 {blGlyphLeft, TNavButton::GlyphRight},
                 {blGlyphBottom, TNavButton::GlyphTop},
                 {blGlyphTop, TNavButton::GlyphBottom}};
    // Captions are set so the size hints below reflect both text and picture.
    nav.SetLabels(QStringList(10, QStringLiteral("Caption")));
    for (const auto &c : cases) {
        nav.SetLayout(c.layout);
        EXPECT_EQ(nav.Layout(), c.layout);
        for (int i = 0; i < TDBNavBrisel::ButtonCount; ++i)
            EXPECT_EQ(nav.button(TDBNavBrisel::Button(i))->placement(), c.placement) << int(c.layout) << " " << i;
    }
    // Picture above the caption: the button is taller than it is with the
    // picture beside the caption.
    TNavButton *b = nav.button(TDBNavBrisel::nbEdit);
    nav.SetLayout(blGlyphRight);
    const QSize beside = b->sizeHint();
    nav.SetLayout(blGlyphBottom);
    const QSize above = b->sizeHint();
    EXPECT_GT(above.height(), beside.height());
    // With the picture stacked on the caption, the button is taller and narrower than with them
    // side by side.
    EXPECT_LT(above.width(), beside.width());
}

TEST(NavigatorGlyphs, OnePicturePerButton)
{
    TDBNavBrisel nav;
    QPixmap red(8, 8);
    red.fill(Qt::red);
    // A glyph set on one button leaves the others' pictures alone.
    nav.SetGlyph(TDBNavBrisel::nbRefresh, red);
    EXPECT_EQ(nav.GetGlyph(TDBNavBrisel::nbRefresh).toImage(), red.toImage());
    EXPECT_NE(nav.GetGlyph(TDBNavBrisel::nbFirst).toImage(), red.toImage());
    // The same pictures as properties, as a form description sets them.
    QPixmap blue(8, 8);
    blue.fill(Qt::blue);
    // setProperty returns true only for a declared property, so GlyphFirst is one.
    EXPECT_TRUE(nav.setProperty("GlyphFirst", blue));
    EXPECT_EQ(nav.GetGlyph(TDBNavBrisel::nbFirst).toImage(), blue.toImage());
    EXPECT_EQ(nav.property("GlyphRefresh").value<QPixmap>().toImage(), red.toImage());
    // The second label lands on nbPrior, which is therefore index 1.
    EXPECT_TRUE(nav.setProperty("Labels", QStringList{"a", "b"}));
    EXPECT_EQ(nav.button(TDBNavBrisel::nbPrior)->text(), QStringLiteral("b"));
}

TEST(NavigatorFonts, FocusFontMarksTheButtonUnderTheMouse)
{
    TDBNavBrisel nav;
    QFont plain(QStringLiteral("DejaVu Sans"));
    plain.setPointSize(9);
    nav.setFont(plain);
    QFont focus(QStringLiteral("MS Sans Serif"));
    focus.setPixelSize(13);
    focus.setBold(true);
    nav.SetFocusFont(focus);
    // Setting the focus font to itself leaves it as it was.
    nav.SetFocusFont(nav.FocusFont());  // itself: unchanged
    EXPECT_EQ(nav.FocusFont(), focus);
    // Only Delete and Edit are shown, and the rest stay hidden.
    nav.setVisibleButtons({TDBNavBrisel::nbDelete, TDBNavBrisel::nbEdit});
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));

    TNavButton *edit = nav.button(TDBNavBrisel::nbEdit);
    TNavButton *del = nav.button(TDBNavBrisel::nbDelete);
    QTest::mouseMove(edit, edit->rect().center());
    // This move event goes straight to the button's handler as well as through QTest's cursor
    // move.
    QMouseEvent move(QEvent::MouseMove, QPointF(edit->rect().center()), QPointF(edit->mapToGlobal(edit->rect().center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &move);
    EXPECT_TRUE(edit->font().bold());
    EXPECT_FALSE(del->font().bold());
    // A hidden button is set back like the visible ones.
    EXPECT_EQ(nav.button(TDBNavBrisel::nbFirst)->font(), nav.font());

    // Moving onto Delete makes it bold and restores Edit's plain font.
    QMouseEvent moveDel(QEvent::MouseMove, QPointF(1, 1), QPointF(del->mapToGlobal(QPoint(1, 1))), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(del, &moveDel);
    EXPECT_TRUE(del->font().bold());
    EXPECT_FALSE(edit->font().bold());

    // Leaving the navigator restores the plain font on all ten buttons.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&nav, &leave);
    for (int i = 0; i < TDBNavBrisel::ButtonCount; ++i)
        EXPECT_FALSE(nav.button(TDBNavBrisel::Button(i))->font().bold()) << i;
}

// --- the buttons work the dataset -------------------------------------------

class NavigatorDataTest : public testing::Test {
protected:
    // Inserts three links rows for blog 1 in the order one, two, three, then opens the dataset.
    // The navigator is wired to it through source, and its questions go to boxes.
    void SetUp() override
    {
        box.openDatabase();
        for (const char *a : {"one", "two", "three"})
            Db::Query(QStringLiteral("insert into links (Blog_id, anchor, link) values (1, ?, 'https://x.test')"),
                      {QString::fromLatin1(a)})
                .exec();
        links.open();
        nav.setSource(&source);
        nav.setFeedback(&boxes);
    }
    void TearDown() override
    {
        links.close();
        Db::closeAll();
    }
    bool enabled(TDBNavBrisel::Button b) const { return nav.button(b)->isEnabled(); }

    TestSupport::Sandbox box;
    // Declared before source and nav, which point at it, so it outlives them both.
    Data::TableDataset links{QStringLiteral("links")};
    Data::DataSource source{&links};
    // Answers every question with MsgNo until answerWith changes that.
    TestSupport::RecordingFeedback boxes{MsgNo};
    TDBNavBrisel nav;
};

TEST_F(NavigatorDataTest, MovesAndEnablesButtons)
{
    // On the first row First is disabled and Next is enabled. Post stays disabled while browsing.
    EXPECT_FALSE(enabled(TDBNavBrisel::nbFirst));
    EXPECT_TRUE(enabled(TDBNavBrisel::nbNext));
    EXPECT_FALSE(enabled(TDBNavBrisel::nbPost));
    // Reaching "three" with Last relies on the rows keeping their insertion order.
    nav.BtnClick(TDBNavBrisel::nbLast);
    EXPECT_EQ(links.text(QStringLiteral("anchor")), QStringLiteral("three"));
    EXPECT_FALSE(enabled(TDBNavBrisel::nbNext));
    nav.BtnClick(TDBNavBrisel::nbPrior);
    EXPECT_EQ(links.text(QStringLiteral("anchor")), QStringLiteral("two"));
    nav.BtnClick(TDBNavBrisel::nbFirst);
    EXPECT_EQ(links.currentRow(), 0);
}

TEST_F(NavigatorDataTest, EditConfirmCancel)
{
    // Edit switches Post on and Edit off until the change is posted or cancelled.
    nav.BtnClick(TDBNavBrisel::nbEdit);
    EXPECT_EQ(links.state(), Data::State::Edit);
    EXPECT_TRUE(enabled(TDBNavBrisel::nbPost));
    EXPECT_FALSE(enabled(TDBNavBrisel::nbEdit));
    links.setValue(QStringLiteral("anchor"), QStringLiteral("uno"));
    nav.BtnClick(TDBNavBrisel::nbPost);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from links where anchor = 'uno'")).toInt(), 1);

    nav.BtnClick(TDBNavBrisel::nbEdit);
    links.setValue(QStringLiteral("anchor"), QStringLiteral("lost"));
    // Cancel drops "lost" and returns to Browse without writing anything.
    nav.BtnClick(TDBNavBrisel::nbCancel);
    EXPECT_EQ(links.state(), Data::State::Browse);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from links where anchor = 'lost'")).toInt(), 0);
}

TEST_F(NavigatorDataTest, DeleteAsksFirstAndTakesOneRow)
{
    // The first Delete asks "Delete record?" and gets MsgNo, so nothing is removed. After MsgYes
    // the current row "one" is deleted.
    nav.BtnClick(TDBNavBrisel::nbDelete);
    EXPECT_EQ(boxes.texts, QStringList{"Delete record?"});
    EXPECT_EQ(links.recordCount(), 3);
    boxes.answerWith(MsgYes);
    nav.BtnClick(TDBNavBrisel::nbDelete);
    EXPECT_EQ(links.recordCount(), 2);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from links")).toInt(), 2);
    EXPECT_EQ(Db::scalar(QStringLiteral("select count(*) from links where anchor = 'one'")).toInt(), 0);
}

TEST_F(NavigatorDataTest, OverrideActionRunsInstead)
{
    QList<TDBNavBrisel::Button> seen;
    // A true return replaces the button's own action, so Delete neither asks nor deletes. A false
    // return lets Next move on to row 1. Both clicks are recorded.
    nav.overrideAction = [&](TDBNavBrisel::Button b) {
        seen << b;
        return b == TDBNavBrisel::nbDelete;
    };
    boxes.answerWith(MsgYes);
    nav.BtnClick(TDBNavBrisel::nbDelete);
    nav.BtnClick(TDBNavBrisel::nbNext);
    EXPECT_EQ(links.recordCount(), 3);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(links.currentRow(), 1);
    EXPECT_EQ(seen, (QList<TDBNavBrisel::Button>{TDBNavBrisel::nbDelete, TDBNavBrisel::nbNext}));
}

}  // namespace

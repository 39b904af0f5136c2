// The styled button: its looks, pixel by pixel, and its behaviour inside a dialog.
#include "ui/styled_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <functional>
#include <map>

#include "tests/ui/ui_test_support.h"
#include "ui/dialog_template.h"

namespace {

// Shows a small dialog built from a template with three styled buttons and an edit, then checks
// the buttons pixel by pixel and by what they report. Grab() draws one button to an image,
// ExpectLook() compares fixed points of it with a Look, and Caption() finds the box around the
// lettering so that a shift of one pixel is seen. The fixture starts with the focus in the edit,
// because focus alone alters a button's frame. The last two tests use bare buttons with the type
// set by hand.
constexpr int kIdNext = 10;
constexpr int kIdBack = 11;
constexpr int kIdEdit = 20;

// The order of the rows is the tab order, which the focus test relies on: Dalej, OK, the edit,
// Wstecz, then Dalej again.
constexpr std::array<ControlTemplate, 4> kControls{{
    {kIdNext, ControlKind::PushButton, "Dalej", 4, 4, 60, 24, kTabStop},
    {kIdOk, ControlKind::DefPushButton, "OK", 70, 4, 60, 24, kTabStop},
    {kIdEdit, ControlKind::Edit, "", 4, 32, 60, 12, kBorder | kTabStop},
    {kIdBack, ControlKind::PushButton, "Wstecz", 70, 32, 60, 24, kTabStop},
}};
constexpr DialogTemplate kTemplate{1, "Próba", 140, 60, 8, kControls};

// A dialog that counts its commands instead of closing.
class CountingDialog : public CTemplateDialog {
  public:
    CountingDialog() : CTemplateDialog(kTemplate) {}
    CStyledButton* Button(int id) const { return ControlAs<CStyledButton>(id); }
    std::map<int, int> clicks;

  protected:
    bool OnInitDialog() override {
        for (int id : {kIdNext, kIdOk, kIdBack}) Button(id)->ApplyButtonScheme();
        return true;
    }
    // The base handler is not called, so a click on OK leaves the dialog open for further checks.
    // Codes other than Clicked are not counted.
    void OnCommand(int id, CommandCode code) override {
        if (code == CommandCode::Clicked) ++clicks[id];
    }
};

const QColor kFillOut(160, 200, 130);
const QColor kFillIn(150, 200, 120);
const QColor kCaption(0, 9, 0);
const QColor kDisabledCaption(110, 150, 110);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// The focus dots are the fill inverted: (160, 200, 130) gives (95, 55, 125).
QColor Inverted(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

class StyledButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        // Start with the focus in the edit, away from every button.
        dlg.Control(kIdEdit)->setFocus();
        QApplication::processEvents();
    }

    QImage Grab(int id) { return dlg.Button(id)->grab().toImage(); }

    // The caption's ink inside the focus rectangle.
    static InkFound Caption(const QImage& img, const QColor& fill) {
        // The focus rectangle lies 4 pixels in, so cutting 5 from each side leaves out frame, edge
        // and dots, and what differs from `fill` is lettering.
        return FindInk(img, img.rect().adjusted(5, 5, -5, -5), fill);
    }

    CountingDialog dlg;
};

// What a button should look like at rest or in use. White on top and black below reads as raised,
// the reverse as pressed; `frame` moves the edge one pixel inwards.
struct Look {
    QColor fill;
    QColor topLeft;      // edge colour on the top and left sides
    QColor bottomRight;  // edge colour on the bottom and right sides
    bool frame;          // black frame outside the edge
    bool focusDots;      // dotted rectangle 4 px inside the outline
    QColor caption;
};

void ExpectLook(const QImage& img, const Look& look) {
    const int w = img.width(), h = img.height();
    const int e = look.frame ? 1 : 0;  // where the edge lies
    if (look.frame) {
        for (QPoint p : {QPoint(0, 0), QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2),
                         QPoint(w / 2, h - 1), QPoint(w - 1, h - 1)}) {
            SCOPED_TRACE(testing::Message() << "frame at " << p.x() << "," << p.y());
            EXPECT_COLOUR(img.pixelColor(p), kBlack);
        }
    }
    EXPECT_COLOUR(img.pixelColor(w / 2, e), look.topLeft) << "top edge";
    EXPECT_COLOUR(img.pixelColor(e, h / 2), look.topLeft) << "left edge";
    EXPECT_COLOUR(img.pixelColor(w / 2, h - 1 - e), look.bottomRight) << "bottom edge";
    EXPECT_COLOUR(img.pixelColor(w - 1 - e, h / 2), look.bottomRight) << "right edge";
    // The right side owns this corner, not the top.
    EXPECT_COLOUR(img.pixelColor(w - 1 - e, e), look.bottomRight) << "top-right corner";
    // Column 2 is the first fill pixel when there is a frame: 0 is the frame, 1 the edge.
    EXPECT_COLOUR(img.pixelColor(2, h / 2), look.fill) << "background";
    EXPECT_COLOUR(img.pixelColor(w - 3, 2), look.fill) << "background";
    if (look.focusDots) {
        // Dots stand on alternate pixels from (4, 4): (5, 4) shows the fill again and (4, 6) is
        // the next dot down.
        EXPECT_COLOUR(img.pixelColor(4, 4), Inverted(look.fill)) << "focus dot";
        EXPECT_COLOUR(img.pixelColor(5, 4), look.fill) << "between focus dots";
        EXPECT_COLOUR(img.pixelColor(4, 6), Inverted(look.fill)) << "focus dot";
        EXPECT_COLOUR(img.pixelColor(w - 5, h - 5), img.pixelColor(4, 4)) << "focus corner";
    } else {
        EXPECT_COLOUR(img.pixelColor(4, 4), look.fill) << "no focus rectangle";
    }
    const InkFound ink = FindInk(img, img.rect().adjusted(5, 5, -5, -5), look.fill);
    ASSERT_FALSE(ink.box.isNull()) << "caption drawn";
    // Smoothed letters may hold no pixel of the exact caption colour, so the strongest ink may be
    // off by up to 30.
    EXPECT_LE(ColourDistance(ink.strongest, look.caption), 30)
        << ColourText(ink.strongest) << " for caption " << ColourText(look.caption);
}

TEST_F(StyledButtonTest, LooksByState) {
    CStyledButton* next = dlg.Button(kIdNext);
    // Measured before a row changes anything: the rows compare the place of the caption with it.
    const InkFound normalInk = Caption(Grab(kIdNext), kFillOut);
    ASSERT_FALSE(normalInk.box.isNull());

    struct Row {
        const char* name;
        int id;
        std::function<void()> setup;
        Look look;
        QPoint captionShift;  // against the normal look
    };
    const Row rows[] = {
        {"normal", kIdNext, [] {}, {kFillOut, kWhite, kBlack, false, false, kCaption}, {0, 0}},
        {"focused",
         kIdNext,
         [&] { next->setFocus(); },
         {kFillOut, kWhite, kBlack, true, true, kCaption},
         {0, 0}},
        {"pressed",
         kIdNext,
         [&] { next->setDown(true); },
         {kFillIn, kBlack, kWhite, false, false, kCaption},
         {1, 1}},
        {"disabled",
         kIdNext,
         [&] { next->setEnabled(false); },
         {kFillOut, kWhite, kBlack, false, false, kDisabledCaption},
         {1, 1}},
        {"default", kIdOk, [] {}, {kFillOut, kWhite, kBlack, true, false, kCaption}, {0, 0}},
        // Enter cannot press a disabled button: no default frame.
        {"default disabled",
         kIdOk,
         [&] {
             dlg.Button(kIdOk)->setEnabled(false);
             EXPECT_TRUE(dlg.Button(kIdOk)->IsDefault());
         },
         {kFillOut, kWhite, kBlack, false, false, kDisabledCaption},
         {1, 1}},
        // A check button keeps its caption in place while pressed.
        {"default pressed",
         kIdOk,
         [&] { dlg.Button(kIdOk)->setDown(true); },
         {kFillIn, kBlack, kWhite, true, false, kCaption},
         {0, 0}},
    };
    // OK has its own caption, so it needs its own box to measure shifts from.
    const InkFound okInk = Caption(Grab(kIdOk), kFillOut);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one dialog. Each changes one state at most, and the end of the loop
        // undoes them all.
        row.setup();
        QApplication::processEvents();
        const QImage img = Grab(row.id);
        ExpectLook(img, row.look);
        const InkFound ink = Caption(img, row.look.fill);
        const QRect base = row.id == kIdOk ? okInk.box : normalInk.box;
        EXPECT_EQ(ink.box, base.translated(row.captionShift));
        // Back to the start.
        next->setDown(false);
        next->setEnabled(true);
        dlg.Button(kIdOk)->setDown(false);
        dlg.Button(kIdOk)->setEnabled(true);
        // Needed after the disabled rows too, since disabling a button moves the focus to the next
        // tab stop.
        dlg.Control(kIdEdit)->setFocus();
        QApplication::processEvents();
    }
}

TEST_F(StyledButtonTest, HoverChangesNothing) {
    CStyledButton* next = dlg.Button(kIdNext);
    const QImage before = Grab(kIdNext);
    // The events are sent straight to the button as well as through a mouse move, so the check
    // does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), next->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(next, &enter);
    QHoverEvent hover(QEvent::HoverEnter, QPointF(5, 5), next->mapToGlobal(QPointF(5, 5)),
                      QPointF(-1, -1));
    QApplication::sendEvent(next, &hover);
    QTest::mouseMove(next, QPoint(10, 10));
    EXPECT_EQ(Grab(kIdNext), before);
}

TEST_F(StyledButtonTest, SystemPaletteChangeTurnsButtonsToSystemColours) {
    // The palette belongs to the whole application and is put back at the end; the checks between
    // do not stop the test, so the last line is reached.
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    const QColor face(10, 20, 200), text(250, 250, 0);
    changed.setColor(QPalette::Button, face);
    changed.setColor(QPalette::ButtonText, text);
    QApplication::setPalette(changed);
    QApplication::processEvents();
    CStyledButton* next = dlg.Button(kIdNext);
    // Both fills take the one system colour, so pressed and raised buttons no longer differ in it.
    EXPECT_COLOUR(next->BackgroundIn(), face);
    EXPECT_COLOUR(next->BackgroundOut(), face);
    EXPECT_COLOUR(next->TextFocus(), text);
    // The rest of the scheme stays.
    EXPECT_COLOUR(next->DisabledText(), kDisabledCaption);
    ExpectLook(Grab(kIdNext), {face, kWhite, kBlack, false, false, text});
    QApplication::setPalette(saved);
}

TEST_F(StyledButtonTest, DefaultButtonLatchesUntilCleared) {
    CStyledButton* ok = dlg.Button(kIdOk);
    // The radio bit is there because template type 1 also passes the bit test for radio buttons;
    // see the type table further down.
    EXPECT_EQ(ok->DialogCode(), CStyledButton::kCodeButton | CStyledButton::kCodeDefPushButton |
                                    CStyledButton::kCodeRadioButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.clicks[kIdOk], 1) << "the dialog's handler runs too";
    EXPECT_TRUE(ok->hasFocus());
    EXPECT_EQ(ok->GetCheck(), 1);
    ExpectLook(Grab(kIdOk), {kFillIn, kBlack, kWhite, true, true, kCaption});
    // A second click leaves a latched radio button checked.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(ok->GetCheck(), 1);
    ok->SetCheck(0);
    EXPECT_EQ(ok->GetCheck(), 0);
    ok->SetCheck(2);  // the indeterminate state checks too
    EXPECT_EQ(ok->GetCheck(), 1);
    ok->SetCheck(0);
    ExpectLook(Grab(kIdOk), {kFillOut, kWhite, kBlack, true, true, kCaption});
}

TEST_F(StyledButtonTest, PlainButtonIgnoresCheck) {
    CStyledButton* next = dlg.Button(kIdNext);
    EXPECT_EQ(next->DialogCode(), CStyledButton::kCodeButton | CStyledButton::kCodeUndefPushButton);
    // A plain push button holds no check state, so neither SetCheck() nor a click moves it from 0.
    next->SetCheck(1);
    EXPECT_EQ(next->GetCheck(), 0);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(next->GetCheck(), 0);
    // The click gave it the focus, and with it a frame and dots; moving away brings back the plain
    // look.
    dlg.Control(kIdEdit)->setFocus();
    ExpectLook(Grab(kIdNext), {kFillOut, kWhite, kBlack, false, false, kCaption});
}

TEST_F(StyledButtonTest, DoubleClickCountsTwoClicks) {
    CStyledButton* next = dlg.Button(kIdNext);
    QSignalSpy spy(next, &QAbstractButton::clicked);
    const QPointF at(10, 10);
    const QPointF global = next->mapToGlobal(at);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        // `buttons` is the state after the event, hence none on a release.
        QMouseEvent e(type, at, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(next, &e);
    };
    // What the window system delivers for a double click.
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    // The second press arrives as a double-click event, not as a press; unless it is treated as
    // one, the second click is lost.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(dlg.clicks[kIdNext], 2);
}

TEST_F(StyledButtonTest, DisablingMovesFocusToNextTabStop) {
    struct Row {
        const char* name;
        int focused;   // who has the focus before
        int disabled;  // the button disabled
        int expected;  // who has the focus after
    };
    // Focus goes to the tab stop after the disabled button, also when another control had it:
    // Dalej disabled sends it from the edit to OK. Wstecz is last, so the search starts over at
    // Dalej.
    const Row rows[] = {
        {"focused button", kIdNext, kIdNext, kIdOk},
        {"button without focus", kIdEdit, kIdNext, kIdOk},
        {"last tab stop wraps to the first", kIdEdit, kIdBack, kIdNext},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dlg.Control(row.focused)->setFocus();
        dlg.Control(row.disabled)->setEnabled(false);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), dlg.Control(row.expected));
        dlg.Control(row.disabled)->setEnabled(true);
    }
}

TEST_F(StyledButtonTest, DefaultLookMovesWithTheDialog) {
    CStyledButton* ok = dlg.Button(kIdOk);
    CStyledButton* next = dlg.Button(kIdNext);
    // A focused push button takes the default look from OK.
    next->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(ok->IsDefault());
    ExpectLook(Grab(kIdOk), {kFillOut, kWhite, kBlack, false, false, kCaption});
    // Leaving it for the edit gives it back.
    dlg.Control(kIdEdit)->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(ok->IsDefault());
    EXPECT_FALSE(next->IsDefault());
    // A plain style on the unfocused default button removes its frame; it stays ours.
    ok->SetButtonStyle(CStyledButton::kTypePushButton);
    EXPECT_EQ(ok->DialogCode() & CStyledButton::kCodeUndefPushButton,
              CStyledButton::kCodeUndefPushButton);
    // No frame until the default style comes back: the focus is still in the edit, so nothing else
    // alters the look.
    ExpectLook(Grab(kIdOk), {kFillOut, kWhite, kBlack, false, false, kCaption});
    ok->SetButtonStyle(CStyledButton::kTypeDefPushButton);
    ExpectLook(Grab(kIdOk), {kFillOut, kWhite, kBlack, true, false, kCaption});
}

TEST(StyledButtonType, FlagsAreBitTestsOfTheTemplateType) {
    struct Row {
        unsigned type;
        bool isDefault, isCheck, isRadio;
    };
    // In binary 1 is 0001, 3 is 0011 and 9 is 1001: the lowest bit they share makes them radio. 2
    // is 0010 and passes only the check test, 4 is 0100 and passes neither. Default needs exactly
    // 1, so 3 and 9 fail it.
    const Row rows[] = {
        {0, false, false, false},  // push button
        {1, true, true, true},     // default push button
        {2, false, true, false},   // check box
        {3, false, true, true},    // automatic check box
        {4, false, false, false},  // radio button: no bit of either mask
        {9, false, true, true},    // automatic radio button
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type);
        QWidget parent;
        CStyledButton b(&parent);
        b.AttachTemplateType(row.type);
        EXPECT_EQ(b.IsDefault(), row.isDefault);
        EXPECT_EQ(b.IsCheck(), row.isCheck);
        EXPECT_EQ(b.IsRadio(), row.isRadio);
    }
}

TEST(StyledButtonRadio, CheckingOneClearsTheOthersOfItsGroup) {
    QWidget parent;
    CStyledButton a(&parent), b(&parent), plain(&parent), otherGroup(&parent);
    for (CStyledButton* x : {&a, &b, &otherGroup}) x->AttachTemplateType(9);
    plain.AttachTemplateType(0);
    // Starts a new group at this button, so the radio buttons before it form another one.
    otherGroup.setProperty(kGroupStartProperty, true);
    // Checked first: if groups were not kept apart, checking a or b below would clear it.
    otherGroup.SetCheck(1);
    a.SetCheck(1);
    EXPECT_EQ(a.GetCheck(), 1);
    b.SetCheck(1);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_EQ(a.GetCheck(), 0) << "same group";
    EXPECT_EQ(otherGroup.GetCheck(), 1) << "another group";
    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_EQ(a.GetCheck(), 1);
    EXPECT_EQ(b.GetCheck(), 0);
}

}  // namespace

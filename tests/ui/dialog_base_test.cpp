// The dialog base: dialog units, message boxes (also from a worker thread), the About box,
// and pictures of every dialog for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "settings/text_field.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_dlg.h"
#include "ui/dialog_font.h"
#include "ui/dialog_template.h"
#include "ui/message_box.h"
#include "ui/opt_dlg.h"
#include "ui/styled_button.h"

namespace {

TEST(DialogUnits, ScaleByTheFontsBaseUnits) {
    EXPECT_EQ(MulDivRound(121, 13, 8), 197);  // 196.6
    EXPECT_EQ(MulDivRound(3, 6, 4), 5);       // 4.5: halves away from zero
    EXPECT_EQ(MulDivRound(-3, 6, 4), -5);
    // With base units 6 by 13, horizontal values scale by 6/4 and vertical ones by 13/8: 54 gives
    // 81, 121 gives 196.6 and so 197, 90 gives 135, and 12 gives 19.5 and so 20.
    EXPECT_EQ(DialogUnitsToPixels({6, 13}, 54, 121, 90, 12), QRect(81, 197, 135, 20));

    const QFont font = DialogFont(8);
    const QFontMetrics fm(font);
    const DialogBaseUnits u = MeasureBaseUnits(font);
    const double average =
        fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    // Half a pixel is allowed for rounding the average to a whole number, and 1/52 more for a
    // difference of one pixel in the width of the whole alphabet.
    EXPECT_LE(std::abs(u.charWidth - average), 0.5 + 1.0 / 52);
    EXPECT_EQ(u.charHeight, fm.height());
    // Qt's offscreen plugin for Windows knows no fonts at all; there the rest is all it can say.
    if (QFontDatabase::families().isEmpty()) GTEST_SKIP() << "no fonts known to this Qt plugin";
    EXPECT_TRUE(QFontInfo(font).family().contains(DialogFontFamily()))
        << "a font with Polish letters: " << QFontInfo(font).family().toStdString();
    EXPECT_TRUE(fm.inFontUcs4(U'ż') && fm.inFontUcs4(U'ę') && fm.inFontUcs4(U'Ś'));
}

// An empty caption passed to ShowMessage must come out as the application's title, while the text
// goes through unchanged.
TEST(MessageBoxSeam, CaptionDefaultsToTheApplicationTitle) {
    ScriptedMessageBoxes boxes;
    boxes.Script({MessageAnswer::No});
    EXPECT_EQ(
        ShowMessage(nullptr, "Pytanie?", QString(), MessageIcon::Question, MessageButtons::YesNo),
        MessageAnswer::No);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, QString::fromUtf8(kApplicationTitle));
    EXPECT_EQ(boxes.shown[0].text, "Pytanie?");
}

// ShowMessage holds the worker until the GUI thread has answered, so this thread has to keep
// handling events while it waits. Joining the worker straight away would leave both waiting for
// each other.
TEST(MessageBoxSeam, WorkerThreadAsksOnTheGuiThread) {
    ScriptedMessageBoxes boxes;
    boxes.Script({MessageAnswer::Yes});
    std::atomic<bool> done{false};
    // Needs no lock: the worker writes it before setting `done`, and it is read here only after
    // the join.
    MessageAnswer answer = MessageAnswer::Cancel;
    std::thread worker([&] {
        answer = ShowMessage(nullptr, QString::fromUtf8("Do wysłania 3 plików\nCzy kontynuować?"),
                             QString(), MessageIcon::Question, MessageButtons::YesNo);
        done = true;
    });
    while (!done) QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer, MessageAnswer::Yes);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The box must have been shown from the application's own thread, not from the worker that
    // asked.
    EXPECT_EQ(boxes.shown[0].thread, QApplication::instance()->thread());
}

// No scripted boxes are installed here, so ShowMessage opens a real QMessageBox and its labels,
// caption and answer can be checked.
TEST(MessageBoxSeam, RealBoxHasPolishButtons) {
    struct Row {
        MessageButtons buttons;
        QStringList labels;
        MessageAnswer clickedAnswer;  // answer when the last button is clicked
    };
    const Row rows[] = {
        {MessageButtons::Ok, {"OK"}, MessageAnswer::Ok},
        {MessageButtons::OkCancel, {"OK", "Anuluj"}, MessageAnswer::Cancel},
        {MessageButtons::YesNo, {"Tak", "Nie"}, MessageAnswer::No},
    };
    for (const Row& row : rows) {
        QStringList seen;
        QString caption;
        // Queued before ShowMessage blocks, this runs inside the box's own event loop, once the
        // box is the active modal widget. The click at its end closes the box and lets ShowMessage
        // return, so the captured locals are still alive when it runs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            for (QAbstractButton* b : box->buttons()) seen << b->text();
            box->buttons().back()->click();
        });
        const MessageAnswer answer =
            ShowMessage(nullptr, QString::fromUtf8("Tekst"), QString::fromUtf8("Błąd!!!"),
                        MessageIcon::Error, row.buttons);
        // Both lists are sorted, so the labels are compared whatever order Qt keeps the buttons
        // in.
        seen.sort();
        QStringList expected = row.labels;
        expected.sort();
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(caption, QString::fromUtf8("Błąd!!!"));
        EXPECT_EQ(answer, row.clickedAnswer);
    }
}

TEST(AboutDlg, ShowsNameIconAndClosesWithOk) {
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "O Programie...");
    EXPECT_FALSE(dlg.windowIcon().isNull());
    QStringList texts;
    bool iconShown = false;
    // The icon and the texts are all labels among the template's controls: one with a pixmap
    // counts as the icon, the others give their texts.
    for (QWidget* w : dlg.TemplateControls()) {
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->pixmap().isNull()) iconShown = true;
            if (!l->text().isEmpty()) texts << l->text();
        }
    }
    EXPECT_TRUE(iconShown);
    EXPECT_TRUE(texts.contains("OVR Eksport\nWersja 1.0"));
    EXPECT_TRUE(texts.contains(
        QString::fromUtf8("Darmowy program przeznaczony dla klientów portalu OVR.")));
    // The icon's picture really came out of the resource.
    const QImage img = dlg.grab().toImage();
    // The icon's place is given in dialog units and converted with this dialog's own base units,
    // so the area is right for whatever font is in use.
    const QRect iconArea = DialogUnitsToPixels(dlg.BaseUnits(), 79, 6, 20, 20);
    // An empty box would mean that the area holds nothing but the background colour, so a pixmap
    // that is set but blank does not pass.
    EXPECT_NE(FindInk(img, iconArea, kDialogBackground).box, QRect());
    EXPECT_COLOUR(img.pixelColor(1, 1), kDialogBackground);

    CStyledButton* ok = dlg.OkButton();
    EXPECT_TRUE(ok->hasFocus()) << "the only tab stop";
    EXPECT_EQ(ok->BackgroundIn(), QColor(150, 200, 120)) << "scheme applied";
    // The dialog was opened with show(), not exec(), so control comes back here after the click
    // and both its visibility and its result can be read.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Pictures of the dialogs for a person to look at: set OVR_PNG_DIR to get them.
TEST(DialogPictures, RenderWhenAsked) {
    const QString dir = qEnvironmentVariable("OVR_PNG_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OVR_PNG_DIR not set";
    // Makes the missing parent folders too; save() below creates none and would fail.
    QDir().mkpath(dir);
    {
        // Each dialog lives in a block of its own, so the options window is gone before the About
        // window opens and waits to become the active one.
        COptDlg dlg;
        SetTextField(dlg.Settings().photoFolder, "/home/biuro/Tralen 5/zdjęcia");
        SetTextField(dlg.Settings().password, "tajne");
        dlg.Settings().onlyNewer = 1;
        dlg.Settings().newerMonths = 6;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        EXPECT_TRUE(dlg.grab().save(dir + "/options.png"));
    }
    {
        CAboutDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        EXPECT_TRUE(dlg.grab().save(dir + "/about.png"));
    }
}

}  // namespace

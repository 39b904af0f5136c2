// The export history in the window: runs made by the window and without it, listed newest
// first with how they ended, and for each the files by name; opened by a click on the last
// run's line, which keeps showing the last export that ran and asks for a look when needed.
#include "ui/history_dlg.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "export/run_journal.h"
#include "tests/support/system_features.h"
#include "tests/ui/export_dlg_fixture.h"

namespace {

class HistoryDlgTest : public ExportDlgTest {
  protected:
    QLabel* LastRunLine() const { return m_dlg->ControlAs<QLabel>(kIdcLastRun); }
    bool LineIsRed() const {
        return LastRunLine()->palette().color(QPalette::WindowText) == QColor(192, 0, 0);
    }
};

TEST_F(HistoryDlgTest, AClickOnTheLastRunShowsEveryRunWithItsFiles) {
    m_photos.Write("M001_1.jpg", "p");
    SaveServerSettings("złe hasło");
    RunWithoutWindow();  // refused login
    SaveServerSettings(m_ftp.Password());
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    EXPECT_TRUE(LineIsRed());
    m_chooser.answer = {QString::fromStdString(offers)};
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    EXPECT_FALSE(LineIsRed());

    std::vector<QStringList> rows;
    QString newest, older, title;
    bool closedByEnter = false;
    OnNextModal([&](QWidget* modal) {
        auto* history = qobject_cast<CHistoryDlg*>(modal);
        ASSERT_NE(history, nullptr);
        title = history->windowTitle();
        QTreeWidget* list = history->Runs();
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QStringList row;
            for (int c = 0; c < list->columnCount(); ++c) row << list->topLevelItem(r)->text(c);
            rows.push_back(row);
        }
        newest = history->Details()->toPlainText();
        QTest::keyClick(list, Qt::Key_Down);  // the older run
        older = history->Details()->toPlainText();
        QTest::keyClick(list, Qt::Key_Return);
        closedByEnter = !history->isVisible();
        if (!closedByEnter) history->close();
    });
    QTest::mouseClick(LastRunLine(), Qt::LeftButton);

    EXPECT_EQ(title, U("Historia eksportów"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mid(1), (QStringList{U("z okna"), U("bez błędów"), U("1"), U("0"), U("0")}));
    EXPECT_EQ(rows[1].mid(1), (QStringList{U("bez okna"), U("z błędami: Niepoprawne hasło"), U("0"),
                                           U("1"), U("0")}));
    EXPECT_TRUE(
        QRegularExpression(U(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)")).match(rows[0][0]).hasMatch())
        << rows[0][0].toStdString();
    EXPECT_TRUE(newest.contains(U("\nwysłane: M001_1.jpg\n"))) << newest.toStdString();
    EXPECT_TRUE(newest.contains(U("plik z ofertami wysłany: ") + QString::fromStdString(offers)));
    EXPECT_TRUE(older.contains(U("* Niepoprawne hasło\n"))) << older.toStdString();
    EXPECT_TRUE(older.contains(U("odrzucił hasło: popraw je w Opcjach")));
    EXPECT_TRUE(older.contains(U("przerwane lub nie wysłane: M001_1.jpg")));
    EXPECT_TRUE(closedByEnter);
}

// Declining the send question does not replace the last real run; a run that held deletions
// back reads as needing a look, though nothing failed.
TEST_F(HistoryDlgTest, TheLineKeepsTheLastRealRunAndFlagsWhatWasHeldBack) {
    SaveServerSettings(m_ftp.Password());
    ExportResult heldBack;
    heldBack.confirmed = heldBack.connected = true;
    heldBack.startTime = heldBack.endTime = std::time(nullptr) - 3600;
    heldBack.deletionsHeldBack = 70;
    ASSERT_TRUE(WriteJournal(heldBack, "wiersz poleceń"));
    Open();
    const QString before = LastRunLine()->toolTip();
    EXPECT_TRUE(before.contains(U("wstrzymano usuwanie 70 zdjęć z serwera")))
        << before.toStdString();
    EXPECT_TRUE(LineIsRed());
    EXPECT_TRUE(m_dlg->LastRunNeedsAttention());

    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.xml", "x"))};
    m_boxes.Script({MessageAnswer::No});
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    EXPECT_EQ(LastRunLine()->toolTip(), before);
    EXPECT_TRUE(LineIsRed());
}

// "Eksportuj" offers the files of the last export again: Enter in the dialog sends them.
TEST_F(HistoryDlgTest, ExportOffersTheLastOffersFilesAgain) {
    SaveServerSettings(m_ftp.Password());
    const std::string a = m_offers.Write("dzis/oferty.xml", "<oferty/>");
    const std::string b = m_offers.Write("dzis/najem.xml", "<najem/>");
    Open();
    m_chooser.answer = {QString::fromStdString(a), QString::fromStdString(b)};
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    EXPECT_TRUE(m_chooser.selected.back().isEmpty());

    m_chooser.answer = {};
    m_dlg->OnExport();
    EXPECT_EQ(m_chooser.selected.back(),
              (QStringList{QString::fromStdString(a), QString::fromStdString(b)}));
    EXPECT_EQ(m_chooser.startFolders.back(), QString::fromStdString(m_offers / "dzis"));
}

TEST_F(HistoryDlgTest, AnEmptyJournalSaysSo) {
    CHistoryDlg history;
    history.show();
    EXPECT_EQ(history.Runs()->topLevelItemCount(), 0);
    EXPECT_EQ(history.Details()->toPlainText(), U("Nie było jeszcze żadnego eksportu."));
}

// A journal that is a FIFO is never waited on: the window opens, the history says why it is
// empty.
TEST_F(HistoryDlgTest, AJournalThatIsAFifoNeverHoldsTheWindow) {
    OVR_SKIP_WITHOUT(kFifos);
    MakeFifo(m_data / "ovre.log");
    SaveServerSettings(m_ftp.Password());
    Open();
    EXPECT_TRUE(m_dlg->LastRunNeedsAttention());
    CHistoryDlg history;
    history.show();
    EXPECT_TRUE(history.Details()->toPlainText().startsWith(U("Nie można odczytać historii: ")))
        << history.Details()->toPlainText().toStdString();
}

// Pictures for a person to look at (set OVR_PNG_DIR): the history with three nights and the
// main window whose last run needs a look.
TEST_F(HistoryDlgTest, RenderWhenAsked) {
    const QString dir = qEnvironmentVariable("OVR_PNG_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OVR_PNG_DIR not set";
    QDir().mkpath(dir);
    SaveServerSettings(m_ftp.Password());
    const std::time_t night = std::time(nullptr) - 3 * 86400;
    ExportResult clean;
    clean.confirmed = clean.connected = true;
    clean.startTime = clean.endTime = night;
    clean.photosSent = {"M001_1.jpg", "M001_2.jpg", "M002_1.jpg"};
    clean.offersSent = {"/home/biuro/oferty/oferty.xml"};
    ASSERT_TRUE(WriteJournal(clean, "okno"));
    ExportResult refused = clean;
    refused.startTime = refused.endTime = night + 86400;
    refused.connected = false;
    refused.photosSent.clear();
    refused.photosCutOff = {"M003_1.jpg"};
    refused.offersSent.clear();
    refused.offersFailed = {"/home/biuro/oferty/oferty.xml"};
    refused.errors = ErrBadPassword;
    refused.facts = {
        "serwer ftp.ovr.pl odrzucił hasło: popraw je w Opcjach programu albo "
        "poleceniem ovr-eksport --configure"};
    ASSERT_TRUE(WriteJournal(refused, "wiersz poleceń"));
    ExportResult held = clean;
    held.startTime = held.endTime = night + 2 * 86400;
    held.photosSent = {"M004_1.jpg"};
    held.deletionsHeldBack = 70;
    ASSERT_TRUE(WriteJournal(held, "wiersz poleceń"));
    Open();
    EXPECT_TRUE(m_dlg->grab().save(dir + "/main-attention.png"));
    CHistoryDlg history;
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QTest::keyClick(history.Runs(), Qt::Key_Down);
    EXPECT_TRUE(history.grab().save(dir + "/history.png"));
}

}  // namespace

// The main window: the settings loop of the start, the offers folder rule, whole exports
// driven as a user would against a real FTP server, cancel and the closing report.
#include "platform/path.h"
#include "tests/support/system_features.h"
#include "tests/ui/export_dlg_fixture.h"

namespace {

TEST(OffersFolderOf, OneFileGivesItsFolderSeveralTheFolderAboveTheirs) {
    struct Case {
        std::vector<std::string> picked;
        std::string folder;
    } cases[] = {
        {{"/Oferty/oferty.xml"}, "/Oferty/"},
        {{"/Oferty/Dzis/a.txt", "/Oferty/Dzis/b.xml"}, "/Oferty/"},
        {{"/oferty.xml"}, "/"},
        {{"/a.txt", "/b.txt"}, "/"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(OffersFolderOf(c.picked), c.folder);
    }
}

TEST_F(ExportDlgTest, FirstStartCancelledEndsTheProgramWritingNothing) {
    CExportDlg dlg;
    bool sawOptions = false;
    OnNextModal([&](QWidget* modal) {
        sawOptions = qobject_cast<COptDlg*>(modal) != nullptr;
        modal->close();  // the close box: Cancel
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(sawOptions);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(fs::is_empty(m_data.Path()));
}

TEST_F(ExportDlgTest, FirstStartConfirmedSavesTheSettingsAndOpensTheWindow) {
    CExportDlg dlg;
    OnNextModal([&](QWidget* modal) {
        auto* options = qobject_cast<COptDlg*>(modal);
        ASSERT_NE(options, nullptr);
        // No photo folder yet: not the root of the disk.
        EXPECT_EQ(options->ControlText(kIdcPhotoFolder), U(""));
        options->SetControlText(kIdcPhotoFolder, QString::fromStdString(m_photos.Path().string()));
        options->SetControlText(kIdcPassword, U("hasło1"));
        options->SetControlText(kIdcPasswordAgain, U("hasło1"));
        options->ControlAs<QAbstractButton>(kIdOk)->click();
        OnNextModal([&](QWidget* window) {
            EXPECT_EQ(window, &dlg);
            window->close();  // idle: the close box ends the window
        });
    });
    dlg.DoModal();
    ExportSettings loaded;
    SetDefaults(loaded);
    ASSERT_TRUE(LoadSettings(loaded));
    EXPECT_EQ(TextOf(loaded.password), "hasło1");
    EXPECT_EQ(TextOf(loaded.photoFolder), m_photos.Path().string());
    if (SystemHas(SystemFeature::kPermissionBits)) {
        EXPECT_EQ(ModeOf(DataFilePath(kSettingsFileName)), 0600u);
    }
}

TEST_F(ExportDlgTest, PickingFilesSetsTheOffersFolderAndList) {
    SaveServerSettings(m_ftp.Password());
    Open();
    const std::string a = m_offers.Write("Dzis/a.txt", "a"), b = m_offers.Write("Dzis/b.xml", "b");
    m_chooser.answer = {QString::fromStdString(a), QString::fromStdString(b)};
    m_boxes.Script({MessageAnswer::No});  // no export after all
    m_dlg->OnExport();
    // No folder known yet: the dialog opens in the home folder.
    EXPECT_EQ(m_chooser.startFolders.back(), U(""));
    EXPECT_EQ(m_dlg->OffersFiles(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(TextOf(m_dlg->Settings().offersFolder), m_offers.Path().string() + PathSeparator());
    ASSERT_TRUE(WaitIdle());
    ExportSettings saved;
    SetDefaults(saved);
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(TextOf(saved.offersFolder), m_offers.Path().string() + PathSeparator());

    // The dialog opens there next time; a cancelled dialog leaves the window idle.
    m_chooser.answer = {};
    m_dlg->OnExport();
    EXPECT_EQ(m_chooser.startFolders.back(),
              QString::fromStdString(m_offers.Path().string() + PathSeparator()));
    EXPECT_FALSE(m_dlg->Running());
    ExpectLook(false, "Eksportuj", true);
}

TEST_F(ExportDlgTest, ACleanRunShowsNoReport) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", std::string(5000, 'p'));
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    ExpectLook(false, "Eksportuj", true);
    m_chooser.answer = {QString::fromStdString(offers)};
    m_dlg->OnExport();
    ExpectLook(true, "Anuluj", true);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ExpectLook(false, "Eksportuj", true);
    ASSERT_EQ(m_boxes.shown.size(), 1u);  // the confirmation alone
    EXPECT_EQ(m_boxes.shown[0].text, U("Do wysłania 2 plików ( 4.8 KB)\nCzy kontynuować?"));
    EXPECT_EQ(m_boxes.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(m_ftp.Files(), (std::vector<std::string>{"oferty.xml", "p1.jpg"}));
}

// An unattended export that failed in the night is seen in the window the next morning, and
// the window's own runs go into the same journal.
TEST_F(ExportDlgTest, EscapeDuringARunAsksToCancelAndACancelReturnsToIdle) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 64 * 1024;  // the upload hangs until cancelled
    m_ftp.SetFaults(faults);
    const std::string offers = m_offers.Write("oferty.txt", "x");
    Open();
    m_chooser.answer = {QString::fromStdString(offers)};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Ok});
    m_dlg->OnExport();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie big.jpg")); }, 10000));

    // Escape asks; "Nie" keeps the run going, "Tak" cancels it.
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(m_boxes.shown.back().text, U(kCancelQuestion));
    EXPECT_EQ(m_boxes.shown.back().caption, U("!!!"));
    EXPECT_EQ(m_boxes.shown.back().icon, MessageIcon::Question);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(CancelRequested.load(), 0);
    m_dlg->close();
    EXPECT_EQ(CancelRequested.load(), 1);
    EXPECT_TRUE(m_dlg->isVisible());
    ExpectLook(true, "Anuluj", false);

    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ExpectLook(false, "Eksportuj", true);
    EXPECT_EQ(m_boxes.shown.back().caption, U("Uwaga!!!"));
    EXPECT_TRUE(m_boxes.shown.back().text.contains(
        U("* Nie udało się wysłać niektórych plików graficznych\n")));
    EXPECT_FALSE(m_ftp.HasFile("big.jpg"));
    EXPECT_FALSE(m_ftp.HasFile("oferty.txt"));
}

// A refused login ends the run before the offers files are looked at, so the report names the
// password alone (the report's lines for both together are checked with the report itself);
// below it, what the command line calls the details, and the history next to OK.
TEST_F(ExportDlgTest, TheReportOfAWrongPassword) {
    SaveServerSettings("złe hasło");
    FtpFaults faults;
    faults.passReply = 530;
    m_ftp.SetFaults(faults);
    Open();
    m_chooser.answer = {QString::fromStdString(m_offers / "brak.xml")};
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 2u);
    EXPECT_EQ(m_boxes.shown[1].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[1].icon, MessageIcon::Error);
    EXPECT_EQ(m_boxes.shown[1].buttons, MessageButtons::OkHistory);
    EXPECT_EQ(m_boxes.shown[1].text.toStdString(),
              ("Podczas eksportu pojawiły się błędy:\n\n"
               "* Niepoprawne hasło\n"
               "\nSpróbuj ponownie wysłać ofertę, a jeżeli znowu pojawią się\n"
               "błędy, skontaktuj się z dostawcą programu.\n\n"
               "Szczegóły:\n"
               "  - serwer " +
               m_ftp.Address() +
               " odrzucił hasło: popraw je w Opcjach programu albo poleceniem "
               "ovr-eksport --configure"));
}

TEST_F(ExportDlgTest, AMassDeletionIsAskedAgainAndNieDeletesNothing) {
    SaveServerSettings(m_ftp.Password());
    // Twelve photos sent earlier, none left in the folder (a share that is not mounted).
    std::string history(4, '\0');
    history[0] = 12;
    for (int i = 0; i < 12; ++i) {
        std::string name = "p" + std::to_string(i) + ".jpg";
        AppendHistoryRecord(history, name, static_cast<int64_t>(std::time(nullptr)) - 100, 1);
        std::ofstream(m_ftp.Root() / name) << "x";
    }
    m_data.Write(kHistoryFileName, history);
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    m_chooser.answer = {QString::fromStdString(offers)};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No});
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 2u);  // no report: a clean run
    EXPECT_EQ(m_boxes.shown[1].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[1].text,
              U("Zdjęcia do usunięcia z serwera: 12 z 12 wysłanych.\n"
                "Nie ma ich już w katalogu ze zdjęciami.\nCzy na pewno usunąć je z serwera?"));
    EXPECT_EQ(m_boxes.shown[1].buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_EQ(m_ftp.Files().size(), 13u);  // the twelve photos and the offers file
    // Every record kept as it was (the run writes kept records in reverse order).
    auto records = [](const std::string& bytes) {
        std::vector<std::tuple<std::string, int64_t, uint32_t>> out;
        for (const HistoryEntry& e : DecodeHistory(bytes))
            out.emplace_back(e.name, e.modTime, e.size);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(records(m_data.Read(kHistoryFileName)), records(history));
    EXPECT_EQ(records(history).size(), 12u);
}

TEST_F(ExportDlgTest, AnExportWhileAnotherCopyExportsDoesNothingAndSaysSo) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("p1.jpg", "p");
    const std::string offers = m_offers.Write("oferty.xml", "<oferty/>");
    Open();
    auto other = DataFolderLock::Acquire();  // another copy's export
    ASSERT_TRUE(other);
    m_chooser.answer = {QString::fromStdString(offers)};
    m_dlg->OnExport();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    ASSERT_EQ(m_boxes.shown.size(), 1u);  // no confirmation, no report
    EXPECT_EQ(m_boxes.shown[0].caption, U("Uwaga!!!"));
    EXPECT_EQ(m_boxes.shown[0].text, U("Eksport jest już wykonywany przez inną kopię programu.\n"
                                       "Spróbuj ponownie po jego zakończeniu."));
    EXPECT_TRUE(m_ftp.Files().empty());
    ExpectLook(false, "Eksportuj", true);
}

// The question before sending is a real box with no caption at all, not the program's name.
TEST(MessageBoxes, EnterAnswersTheDefaultButton) {
    struct Case {
        MessageButtons buttons;
        MessageAnswer enter;
    } cases[] = {
        {MessageButtons::YesNo, MessageAnswer::Yes},
        {MessageButtons::YesNoDefaultNo, MessageAnswer::No},
    };
    for (const Case& c : cases) {
        OnNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        EXPECT_EQ(
            ShowMessage(nullptr, U("Pytanie?"), U("Uwaga!!!"), MessageIcon::Warning, c.buttons),
            c.enter);
    }
}

TEST_F(ExportDlgTest, TheOkCommandAndEscapeCloseTheIdleWindow) {
    SaveServerSettings(m_ftp.Password());
    Open();
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->isVisible());
    Open();
    m_dlg->accept();
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_boxes.shown.empty());
}

// Enter, with the focus on "Eksportuj" as after the start, is the OK command like Escape: it
// closes the idle window rather than opening the file dialog, and asks to cancel a run.
TEST_F(ExportDlgTest, EnterClosesTheIdleWindowAndAsksToCancelARun) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 64 * 1024;  // the upload hangs until cancelled
    m_ftp.SetFaults(faults);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter", Qt::Key_Enter, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        Open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
        ASSERT_TRUE(Button(kIdcExport)->hasFocus());
        QTest::keyClick(m_dlg->windowHandle(), k.key, k.modifiers);
        EXPECT_FALSE(m_dlg->isVisible());
        EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
        EXPECT_TRUE(m_chooser.startFolders.empty()) << "the file dialog opened";
    }
    EXPECT_TRUE(m_boxes.shown.empty());

    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.txt", "x"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::No, MessageAnswer::No,
                    MessageAnswer::Yes, MessageAnswer::Ok});
    QTest::mouseClick(Button(kIdcExport), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie big.jpg")); }, 10000));
    ASSERT_TRUE(Button(kIdcExport)->hasFocus());
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        const std::size_t asked = m_boxes.shown.size();
        QTest::keyClick(m_dlg->windowHandle(), k.key, k.modifiers);
        ASSERT_EQ(m_boxes.shown.size(), asked + 1);
        EXPECT_EQ(m_boxes.shown.back().text, U(kCancelQuestion));
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_EQ(CancelRequested.load(), 0);
    }
    QTest::keyClick(m_dlg->windowHandle(), Qt::Key_Return);  // "Tak" this time
    EXPECT_EQ(CancelRequested.load(), 1);
    ASSERT_TRUE(WaitIdle());
}

// The black frame outside a button's 3D edge, which the focused and the default button carry;
// without it the top and left sides are the edge's white.
bool Framed(CStyledButton* button) {
    const QImage img = button->grab().toImage();
    return img.pixelColor(img.width() / 2, 0) == QColor(Qt::black) &&
           img.pixelColor(0, img.height() / 2) == QColor(Qt::black);
}

// While another window is active (the file dialog, a question) the window's default button
// keeps its frame, and a disabled button never takes it.
TEST_F(ExportDlgTest, WhileInactiveTheDefaultFrameStaysOnAnEnabledButton) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 64 * 1024;
    m_ftp.SetFaults(faults);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    QWidget standIn;  // takes the activation as the file dialog or a question box would
    standIn.resize(100, 50);
    auto deactivate = [&] {
        standIn.show();
        standIn.activateWindow();
        return QTest::qWaitForWindowActive(&standIn);
    };
    auto reactivate = [&] {
        standIn.hide();
        m_dlg->activateWindow();
        return QTest::qWaitForWindowActive(m_dlg.get());
    };
    CStyledButton* exportButton = Button(kIdcExport);
    CStyledButton* options = Button(kIdcOptions);

    ASSERT_TRUE(deactivate());
    EXPECT_TRUE(Framed(exportButton)) << "idle";
    EXPECT_FALSE(Framed(options)) << "idle";
    ASSERT_TRUE(reactivate());

    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.txt", "x"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie big.jpg")); }, 10000));
    ASSERT_TRUE(deactivate());
    EXPECT_TRUE(Framed(exportButton)) << "running";
    EXPECT_FALSE(Framed(options)) << "running, \"Opcje\" disabled";
    ASSERT_TRUE(reactivate());

    QTest::keyClick(m_dlg->windowHandle(), Qt::Key_Escape);  // cancel: "Anuluj" disabled too
    ASSERT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(Framed(exportButton)) << "cancelling";
    EXPECT_FALSE(Framed(options)) << "cancelling";
    ASSERT_TRUE(WaitIdle());
}

// A file under 1000 bytes has the range 0..0, which Qt draws as a busy animation.
TEST_F(ExportDlgTest, ASmallFileShowsAStillEmptyBar) {
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("maly.jpg", std::string(500, 'm'));
    FtpFaults faults;
    faults.stallAfter = 0;  // the upload waits on the server until cancelled
    m_ftp.SetFaults(faults);
    Open();
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.txt", "x"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    m_dlg->OnExport();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie maly.jpg")); }, 10000));
    QTest::qWait(200);  // a few paints of the timer
    const auto* bar = m_dlg->ControlAs<QProgressBar>(kIdcFileProgress);
    EXPECT_LT(bar->minimum(), bar->maximum()) << "busy animation";
    EXPECT_EQ(bar->value(), bar->minimum());
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    ASSERT_TRUE(WaitIdle());
}

// The window's menu: the history, the nightly export and the About box, each its dialog.
TEST_F(ExportDlgTest, TheContextMenuOpensItsDialogs) {
    SaveServerSettings(m_ftp.Password());
    Open();
    const std::vector<std::pair<QString, QString>> entries{
        {U("&Historia eksportów..."), U("Historia eksportów")},
        {U("&Eksport automatyczny..."), U("Eksport automatyczny")},
        {U("&O programie..."), U("O Programie...")},
    };
    for (const auto& [entry, title] : entries) {
        SCOPED_TRACE(entry.toStdString());
        QString caption;
        QStringList texts;
        OnNextModal([&](QWidget* modal) {  // the menu itself
            auto* menu = qobject_cast<QMenu*>(modal);
            if (!menu) {
                modal->close();
                return;
            }
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) texts << action->text();
                if (action->text() == entry) chosen = action;
            }
            // The dialog, once it shows (the menu is still open while it starts).
            auto* timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                QWidget* dialog = QApplication::activeModalWidget();
                if (!dialog || dialog == m_dlg.get() || !dialog->isVisible() ||
                    QApplication::activePopupWidget())
                    return;
                timer->stop();
                timer->deleteLater();
                caption = dialog->windowTitle();
                dialog->close();
            });
            timer->start(10);
            menu->close();
            if (chosen) chosen->trigger();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                m_dlg->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(m_dlg.get(), &event);
        EXPECT_EQ(texts, (QStringList{entries[0].first, entries[1].first, entries[2].first}));
        EXPECT_EQ(caption, title);
    }
}

// Pictures of the main window for a person to look at: set OVR_PNG_DIR to get them.
TEST_F(ExportDlgTest, RenderWhenAsked) {
    const QString dir = qEnvironmentVariable("OVR_PNG_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "OVR_PNG_DIR not set";
    SaveServerSettings(m_ftp.Password());
    m_photos.Write("big.jpg", std::string(8 << 20, 'b'));
    FtpFaults faults;
    faults.stallAfter = 3 << 20;
    m_ftp.SetFaults(faults);
    m_data.Write("ovre.log",
                 "== 17.12.2026 02:30:00 – 02:30:04, wiersz poleceń: z błędami: Nie udało się "
                 "wysłać niektórych plików graficznych\n   zdjęcia: wysłane 0\n\n");
    Open();
    EXPECT_TRUE(m_dlg->grab().save(dir + "/main-idle.png"));
    m_chooser.answer = {QString::fromStdString(m_offers.Write("oferty.xml", "<oferty/>"))};
    m_boxes.Script({MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok});
    m_dlg->OnExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().startsWith(U(" Wysyłanie")); }, 10000));
    QTest::qWait(800);
    EXPECT_TRUE(m_dlg->grab().save(dir + "/main-running.png"));
    m_dlg->OnExport();  // cancel
    EXPECT_TRUE(WaitIdle());
}

class ExportAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_cwd = fs::current_path();
        SetEnvironment("OVR_EKSPORT_SHARED_DIR", m_shared.Path().string());
    }
    void TearDown() override {
        UnsetEnvironment("OVR_EKSPORT_SHARED_DIR");
        fs::current_path(m_cwd);
        SetDataFolder(".", false);
    }
    TempDir m_shared;
    fs::path m_cwd;
};

TEST_F(ExportAppTest, ANetworkThatCannotStartEndsTheProgramBeforeAnySettings) {
    ScriptedMessageBoxes boxes;
    CExportApp app([] { return false; });
    app.InitInstance();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, U("Windows sockets initialization failed."));
    EXPECT_EQ(boxes.shown[0].caption, U("ovr-eksport"));
    EXPECT_EQ(DataFolder(), m_shared.Path().string());
    EXPECT_TRUE(fs::is_empty(m_shared.Path()));
}

}  // namespace

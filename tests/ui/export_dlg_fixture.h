// The main window driven as a user would against a real FTP server: a data folder with the
// server's settings, a photo folder, an offers folder, scripted message boxes and file dialog.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/export_app.h"
#include "export/export_run.h"
#include "export/export_state.h"
#include "export/history.h"
#include "export/status_texts.h"
#include "net/inet.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "start/data_folder.h"
#include "store/data_file.h"
#include "store/data_lock.h"
#include "tests/support/file_access.h"
#include "tests/support/ftp_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/ui/ui_test_support.h"
#include "ui/export_dlg.h"
#include "ui/export_progress.h"
#include "ui/offers_chooser.h"
#include "ui/opt_dlg.h"
#include "ui/styled_button.h"
#include "ui/window_status.h"

namespace fs = std::filesystem;

// Each test file has its own copy: nothing here is shared between files.
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const char kCancelQuestion[] =
    "Informacja: Anulowanie eksportu nie usuwa wysłanych plików,\n"
    "a jedynie plik, którego wysyłanie nie zostało ukończone.\n"
    "Możesz później kontynuować eksport plików od miejsca, w którym\n"
    "został on przerwany.\n\nCzy na pewno chcesz anulować eksport?";

// Runs `action` on the next modal dialog or pop-up menu that opens (the options dialog, say).
[[maybe_unused]] void OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activePopupWidget();
        if (!modal) modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

class ExportDlgTest : public ::testing::Test {
  protected:
    // A run without the window, as cron or the nightly timer makes it, with the saved settings.
    ExportResult RunWithoutWindow() {
        ExportRequest night;
        night.face = "wiersz poleceń";
        EXPECT_TRUE(LoadSettings(night.settings));
        ExportProgress unseen;
        WindowStatus status(unseen);
        return RunExport(night, status);
    }
    void SetUp() override {
        SetDataFolder(m_data.Path().string(), false);
        CancelRequested = 0;
        ASSERT_TRUE(StartNetworkForTests());
    }
    void TearDown() override {
        m_dlg.reset();
        InternetGlobalCleanup();
        SetDataFolder(".", false);
    }

    // Settings that reach the test server, saved as the options dialog would.
    void SaveServerSettings(const std::string& password) {
        ExportSettings s;
        SetDefaults(s);
        SetTextField(s.photoFolder, m_photos.Path().string());
        SetTextField(s.server, m_ftp.Address());
        SetTextField(s.login, m_ftp.User());
        SetTextField(s.password, password);
        ASSERT_TRUE(SaveSettings(s));
    }

    // A window with the settings loaded, shown and idle.
    CExportDlg& Open() {
        m_dlg = std::make_unique<CExportDlg>();
        EXPECT_TRUE(m_dlg->EnsureSettings());
        m_dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        return *m_dlg;
    }
    bool WaitIdle(int ms = 20000) {
        return QTest::qWaitFor([&] { return !m_dlg->Running(); }, ms);
    }
    QString Status() const { return m_dlg->ControlAs<QLabel>(kIdcStatus)->text(); }
    CStyledButton* Button(int id) const { return m_dlg->ControlAs<CStyledButton>(id); }
    // The window's look: which group is visible, and the two buttons.
    void ExpectLook(bool running, const char* exportText, bool exportEnabled) {
        EXPECT_EQ(m_dlg->Control(kIdcStatus)->isVisible(), running);
        EXPECT_EQ(m_dlg->Control(kIdcTotalProgress)->isVisible(), running);
        EXPECT_EQ(m_dlg->Control(kIdcFileProgress)->isVisible(), running);
        EXPECT_EQ(m_dlg->Control(kIdcNotice)->isVisible(), !running);
        EXPECT_EQ(Button(kIdcExport)->text(), U(exportText));
        EXPECT_EQ(Button(kIdcExport)->isEnabled(), exportEnabled);
        EXPECT_EQ(Button(kIdcOptions)->isEnabled(), !running);
    }
    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const auto& s : m_boxes.shown) texts.push_back(s.text);
        return texts;
    }

    TempDir m_data;
    TempDir m_photos;
    TempDir m_offers;
    FtpServer m_ftp;
    ScriptedMessageBoxes m_boxes;
    ScriptedOffersChooser m_chooser;
    std::unique_ptr<CExportDlg> m_dlg;
};

}  // namespace

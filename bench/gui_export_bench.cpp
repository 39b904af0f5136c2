// Times one first export through the whole main window, headless: the window picks no real
// file dialog and answers its boxes at once, everything else is the program itself.
//
//   gui_export_bench SERVER USER PASSWORD PHOTO_DIR DATA_DIR
// Prints the seconds from the click on "Eksportuj" to the window's return to idle.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "export/export_state.h"
#include "export/history.h"
#include "net/inet.h"
#include "settings/settings_file.h"
#include "settings/text_field.h"
#include "start/data_folder.h"
#include "ui/export_dlg.h"
#include "ui/message_box.h"
#include "ui/offers_chooser.h"

namespace {

class YesBoxes : public MessageBoxes {
  public:
    MessageAnswer Show(const MessageRequest& r) override {
        return r.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

// Picks one offers file that is not there: an empty pick would start nothing, and the
// headless benchmark names the same missing file, so both runs do the same work.
class NoOffers : public OffersChooser {
  public:
    QStringList Choose(QWidget*, const QString&, const QStringList&) override {
        return {QStringLiteral("/nonexistent/oferty.xml")};
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s SERVER USER PASSWORD PHOTO_DIR DATA_DIR\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!InternetGlobalInit()) return 1;
    SetDataFolder(argv[5], false);
    DeleteHistory();
    ExportSettings s;
    SetDefaults(s);
    SetTextField(s.server, argv[1]);
    SetTextField(s.login, argv[2]);
    SetTextField(s.password, argv[3]);
    SetTextField(s.photoFolder, argv[4]);
    if (!SaveSettings(s)) return 1;

    YesBoxes boxes;
    SetMessageBoxes(&boxes);
    NoOffers chooser;
    SetOffersChooser(&chooser);
    double seconds;
    uint32_t errors = 0;
    {
        CExportDlg dlg;
        if (!dlg.EnsureSettings()) return 1;
        dlg.show();
        QElapsedTimer timer;
        timer.start();
        dlg.OnExport();
        // The window's own event loop, as in the program; left once the run has ended.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!dlg.Running()) loop.quit();
        });
        check.start(10);
        loop.exec();
        seconds = timer.nsecsElapsed() / 1e9;
        errors = dlg.LastResult().errors;
    }
    std::printf("%.6f\n", seconds);
    InternetGlobalCleanup();
    return (errors & ~uint32_t(ErrOffersMissing)) == 0 ? 0 : 1;
}

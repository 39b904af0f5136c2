#include "app/export_app.h"

#include <QString>

#include "net/inet.h"
#include "start/start_up.h"
#include "ui/export_dlg.h"
#include "ui/history_dlg.h"
#include "ui/message_box.h"

CExportApp::CExportApp(std::function<bool()> startNetwork)
    : m_startNetwork(std::move(startNetwork)) {}

int CExportApp::InitInstance(Start start) {
    // Folders first: nothing may open a data file before the data folder is fixed.
    // The data folder also becomes the current directory.
    ChooseProgramDataFolder();

    if (start == Start::kHistory) {
        // Reads the journal only: no network, no settings.
        CHistoryDlg history;
        history.exec();
        return 0;
    }

    if (!m_startNetwork()) {
        ShowMessage(nullptr, QStringLiteral("Windows sockets initialization failed."), QString(),
                    MessageIcon::Warning, MessageButtons::Ok);
        return 1;
    }
    // Control hosting, a registry key and COM have no counterpart here.

    {
        CExportDlg dialog;
        dialog.DoModal();  // its result says nothing about success
    }
    InternetGlobalCleanup();
    return 0;
}

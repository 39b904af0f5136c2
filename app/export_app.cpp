#include "app/export_app.h"

#include <unistd.h>

#include <QString>

#include "app/data_folder.h"
#include "net/inet.h"
#include "ui/export_dlg.h"
#include "ui/message_box.h"

CExportApp::CExportApp(std::function<bool()> startNetwork)
    : m_startNetwork(std::move(startNetwork)) {}

int CExportApp::InitInstance() {
    // Folders first: nothing may open a data file before the data folder is fixed.
    const std::string programFolder = FindProgramFolder(OwnCommandLine());
    SetDataFolder(programFolder, false);
    if (::chdir(programFolder.c_str()) != 0) {
        // The current directory stays as it was; nothing relies on it.
    }
    ChooseDataFolder(programFolder, SystemFolderLookup());

    if (!m_startNetwork()) {
        ShowMessage(nullptr, QStringLiteral("Windows sockets initialization failed."), QString(),
                    MessageIcon::Warning, MessageButtons::Ok);
        return 1;
    }
    // Control hosting, a registry key and COM have no counterpart here.

    int result;
    {
        CExportDlg dialog;
        result = dialog.DoModal();
    }
    InternetGlobalCleanup();
    (void)result;  // the window's result says nothing about success
    return 0;
}

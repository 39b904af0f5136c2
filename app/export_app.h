// CExportApp: where the process enters the program. It fixes the data folder, prepares the
// network library and runs the main window modally; the process ends when the window closes.
#pragma once

#include <functional>

class CExportApp {
  public:
    // `startNetwork` prepares the network library; false ends the program with a message.
    explicit CExportApp(std::function<bool()> startNetwork);

    // What opens: the main window, or only the export history (the failure notice's button).
    enum class Start { kWindow, kHistory };

    // The whole start-up and the run of the main window. Needs a QApplication.
    // Returns the process's exit code.
    int InitInstance(Start start = Start::kWindow);

  private:
    std::function<bool()> m_startNetwork;
};

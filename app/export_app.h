// CExportApp: where the process enters the program. It fixes the data folder, prepares the
// network library and runs the main window modally; the process ends when the window closes.
#pragma once

#include <functional>

class CExportApp {
  public:
    // `startNetwork` prepares the network library; false ends the program with a message.
    explicit CExportApp(std::function<bool()> startNetwork);

    // The whole start-up and the run of the main window. Needs a QApplication.
    // Returns the process's exit code.
    int InitInstance();

  private:
    std::function<bool()> m_startNetwork;
};

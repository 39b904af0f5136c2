// When a server that stops answering is given up: files in a row that get no answer make the
// run try a new login, and a new login that fails ends every transfer of the run. A file that
// waited out the time-outs makes it try at once: a frozen server would cost that wait for
// every file. A server whose new login works but whose files still get no answer (a data path
// that never opens) is given up too: one new login per stretch of files of which none got
// through.
#pragma once

#include "net/upload_outcome.h"

// Files in a row that got no answer before a run tries the server with a new login.
inline constexpr int kDeadServerFailures = 3;

class DeadServerWatch {
  public:
    // Notes how a file (a photo, a deletion, an offers file) ended; true when a new login is
    // due now.
    bool Note(UploadOutcome outcome) {
        if (!NoAnswer(outcome)) {
            m_inRow = 0;
            return false;
        }
        if (++m_inRow < kDeadServerFailures && outcome != UploadOutcome::kTimedOut) return false;
        m_inRow = 0;
        return true;
    }
    // A file got through (a photo or offers file sent, a deletion answered): the server works,
    // and a later stretch of failures may have its new login.
    void GotThrough() {
        m_inRow = 0;
        m_newLoginTried = false;
    }
    // A new login is due: true when it may be tried; false when one was tried already since
    // the last file that got through, so that another would only repeat the failures.
    bool TakeNewLogin() {
        if (m_newLoginTried) return false;
        m_newLoginTried = true;
        return true;
    }

  private:
    int m_inRow = 0;
    bool m_newLoginTried = false;
};

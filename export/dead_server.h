// When a server that stops answering is given up: files in a row that get no answer make the
// run try a new login, and a new login that fails ends every transfer of the run.
#pragma once

// Files in a row that got no answer before a run tries the server with a new login.
inline constexpr int kDeadServerFailures = 3;

class DeadServerWatch {
public:
    // Notes how a file (a photo, a deletion, an offers file) ended; true when a new login is
    // due now.
    bool Note(bool noAnswer) {
        if (!noAnswer) {
            m_inRow = 0;
            return false;
        }
        if (++m_inRow < kDeadServerFailures) return false;
        m_inRow = 0;
        return true;
    }

private:
    int m_inRow = 0;
};

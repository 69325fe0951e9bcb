#pragma once
// A pseudo-terminal as a stand-in machine node: the channel opens the
// slave by its path, as it opens /dev/usb/lpN (umockdev's nodes are ptys
// too), and the test is the machine at the master. Raw, so the terminal
// layer passes the bytes as they are; a master that is not read fills the
// pty's buffer, and then a write takes part of what it is offered and
// blocks, as a machine that stops reading in the middle of a piece.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

class CPty {
public:
    CPty()
    {
        m_fdMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fdMaster < 0 || ::grantpt(m_fdMaster) != 0 || ::unlockpt(m_fdMaster) != 0)
            return;
        char szName[128] = {};
        if (::ptsname_r(m_fdMaster, szName, sizeof szName) != 0)
            return;
        // Held open, so the slave keeps its settings between the channel's
        // opens and never hangs up.
        m_fdSlave = ::open(szName, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (m_fdSlave < 0 || ::tcgetattr(m_fdSlave, &tio) != 0)
            return;
        ::cfmakeraw(&tio);
        if (::tcsetattr(m_fdSlave, TCSANOW, &tio) != 0)
            return;
        m_strSlave = szName;
    }
    ~CPty()
    {
        for (const int fd : {m_fdSlave, m_fdMaster})
            if (fd >= 0)
                ::close(fd);
    }
    CPty(const CPty&) = delete;
    CPty& operator=(const CPty&) = delete;

    // Empty when no pty could be made.
    const std::string& SlavePath() const noexcept { return m_strSlave; }
    int Master() const noexcept { return m_fdMaster; }

private:
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_strSlave;
};

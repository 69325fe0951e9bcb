// Every native test program runs with a home, configuration, cache, data,
// state and runtime folder of its own, made before main() and removed at
// exit, so that no test reads or writes the user's files (a file chooser's
// history, a lock in the runtime folder) or depends on what the machine
// happens to have there, and test programs running side by side do not
// share them.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

class CPrivateHome {
public:
    CPrivateHome()
    {
        std::string strTemplate = (fs::temp_directory_path() / "quelt-home-XXXXXX").string();
        if (::mkdtemp(strTemplate.data()) == nullptr) {
            std::perror("quelt tests: cannot make a private home");
            std::abort();
        }
        m_path = strTemplate;
        Set("HOME", m_path);
        Set("XDG_CONFIG_HOME", m_path / ".config");
        Set("XDG_CACHE_HOME", m_path / ".cache");
        Set("XDG_DATA_HOME", m_path / ".local/share");
        Set("XDG_STATE_HOME", m_path / ".local/state");
        // The runtime folder as a session manager makes it: the user's
        // alone.
        Set("XDG_RUNTIME_DIR", m_path / "run");
        ::chmod((m_path / "run").c_str(), 0700);
    }
    ~CPrivateHome()
    {
        // A forked child that exits normally must not take the parent's
        // folders with it.
        if (::getpid() != m_nOwner)
            return;
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    CPrivateHome(const CPrivateHome&) = delete;
    CPrivateHome& operator=(const CPrivateHome&) = delete;

private:
    static void Set(const char* pszName, const fs::path& path)
    {
        std::error_code ec;
        fs::create_directories(path, ec);
        ::setenv(pszName, path.c_str(), 1);
    }

    fs::path m_path;
    pid_t m_nOwner = ::getpid();
};

const CPrivateHome g_home;

}  // namespace

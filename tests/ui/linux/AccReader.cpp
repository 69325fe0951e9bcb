// The screen reader's side on Linux: AT-SPI on the accessibility bus of
// this session (tests/ui/linux/with-atspi starts it), key presses from
// xdotool into the X server. The program runs Qt on xcb with its
// accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).

#include "tests/ui/AccReader.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atspi/atspi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

// Starts a program with its standard output sent to a temporary file, reads its visible windows
// over AT-SPI as flat lists of nodes, and presses Return through xdotool. The process id in Impl
// ties this together: ReadWindows finds the application on the bus by it, Wait reaps it, and the
// destructor kills it if it was not reaped. ReadTree does the reading, calling itself for children
// that are showing. The constructor initialises libatspi, so a CAccProgram must exist before
// anything is read.
extern char** environ;

namespace {

// Deeper than any window of the wizard; ends a tree that loops.
constexpr int MAX_DEPTH = 6;

// A GLib object reference, dropped at scope end.
template <class T>
class CGRef {
public:
    // Takes over the caller's reference without adding one.
    explicit CGRef(T* p = nullptr) : m_p(p) {}
    ~CGRef()
    {
        if (m_p != nullptr)
            g_object_unref(m_p);
    }
    // A copy would drop the same reference twice.
    CGRef(const CGRef&) = delete;
    CGRef& operator=(const CGRef&) = delete;
    T* Get() const { return m_p; }

private:
    T* m_p;
};

// A string libatspi hands over; an error is an empty text.
std::string Take(gchar* psz, GError* pError)
{
    if (pError != nullptr)
        g_error_free(pError);
    std::string str = psz == nullptr ? std::string() : std::string(psz);
    g_free(psz);
    return str;
}

// Roles outside these cases become Other; ReadTree still keeps their AT-SPI name in strRole.
EAccRole RoleOf(AtspiRole eRole)
{
    switch (eRole) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_WINDOW:
        return EAccRole::Window;
    case ATSPI_ROLE_PUSH_BUTTON:
        return EAccRole::Button;
    case ATSPI_ROLE_PROGRESS_BAR:
        return EAccRole::ProgressBar;
    default:
        return EAccRole::Other;
    }
}

// An object that gives no state set counts as hidden.
bool IsShowing(AtspiAccessible* pObject)
{
    CGRef<AtspiStateSet> pStates(atspi_accessible_get_state_set(pObject));
    return pStates.Get() != nullptr && atspi_state_set_contains(pStates.Get(), ATSPI_STATE_SHOWING);
}

// Appends pObject, then its showing children, depth first. The nesting survives only in nDepth: a
// window with a panel holding a button, then a second panel, gives depths 0, 1, 2, 1.
void ReadTree(AtspiAccessible* pObject, int nDepth, AccTree& tree)
{
    SAccNode node;
    node.nDepth = nDepth;
    GError* pError = nullptr;
    const AtspiRole eRole = atspi_accessible_get_role(pObject, &pError);
    if (pError != nullptr)
        g_error_free(pError);
    node.eRole = RoleOf(eRole);
    node.strRole = Take(atspi_role_get_name(eRole), nullptr);
    pError = nullptr;
    node.strName = Take(atspi_accessible_get_name(pObject, &pError), pError);
    pError = nullptr;
    node.strDescription = Take(atspi_accessible_get_description(pObject, &pError), pError);
    // Null when the object has no value interface; nPercent and strValue then keep their defaults.
    if (AtspiValue* pValueIface = atspi_accessible_get_value_iface(pObject)) {
        CGRef<AtspiValue> pValue(pValueIface);
        pError = nullptr;
        const double dValue = atspi_value_get_current_value(pValue.Get(), &pError);
        if (pError == nullptr) {
            // The value is rounded as it stands, with no scaling by its minimum or maximum: 41.6
            // gives 42 and the text "42".
            node.nPercent = static_cast<int>(std::lround(dValue));
            node.strValue = std::to_string(node.nPercent);
        } else {
            g_error_free(pError);
        }
    }
    tree.push_back(std::move(node));
    // A node at depth 6 is still recorded, but its children are not, so a tree has at most seven
    // levels.
    if (nDepth >= MAX_DEPTH)
        return;
    pError = nullptr;
    const gint cChildren = atspi_accessible_get_child_count(pObject, &pError);
    if (pError != nullptr) {
        g_error_free(pError);
        return;
    }
    for (gint i = 0; i < cChildren; ++i) {
        pError = nullptr;
        CGRef<AtspiAccessible> pChild(atspi_accessible_get_child_at_index(pObject, i, &pError));
        if (pError != nullptr)
            g_error_free(pError);
        // Hidden widgets are not read, as a screen reader skips them.
        if (pChild.Get() != nullptr && IsShowing(pChild.Get()))
            ReadTree(pChild.Get(), nDepth + 1, tree);
    }
}

// Blocks until the command ends and returns its exit code, or -1 if it could not be started or a
// signal ended it. The arguments come by value because argv needs writable strings.
int RunQuietly(std::vector<std::string> listArgs)
{
    std::vector<char*> arrArgs;
    for (std::string& str : listArgs)
        arrArgs.push_back(str.data());
    arrArgs.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, arrArgs[0], nullptr, nullptr, arrArgs.data(), environ) != 0)
        return -1;
    int nStatus = 0;
    // A signal to this process can interrupt the wait before the child has ended, so EINTR means
    // wait again.
    while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

}  // namespace

// A pid above 0 means the program was started. Once bEnded is set the process has been reaped and
// its pid may be reused, so it must not be signalled or waited for again. nStatus counts only from
// then on.
struct CAccProgram::Impl {
    pid_t pid = -1;
    int nStatus = -1;
    bool bEnded = false;
    std::string strOutputPath;
};

// A failure does not throw: pid stays -1, which Started reports.
CAccProgram::CAccProgram(const std::string& strExe, const std::vector<std::string>& listArgs)
    : m_pImpl(std::make_unique<Impl>())
{
    atspi_init();
    // An array, not a pointer to a literal, since mkstemp writes the final name into it.
    char szPath[] = "/tmp/quelt-acc-XXXXXX";
    const int fdOutput = mkstemp(szPath);
    if (fdOutput < 0)
        return;
    m_pImpl->strOutputPath = szPath;
    std::vector<std::string> listAll{strExe};
    listAll.insert(listAll.end(), listArgs.begin(), listArgs.end());
    std::vector<char*> arrArgs;
    for (std::string& str : listAll)
        arrArgs.push_back(str.data());
    arrArgs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdOutput, STDOUT_FILENO);
    // posix_spawn returns an error number and may leave pid unspecified on failure, hence the
    // reset.
    if (posix_spawn(&m_pImpl->pid, strExe.c_str(), &actions, nullptr, arrArgs.data(), environ) != 0)
        m_pImpl->pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own copy of the descriptor; Output reads the file by its path.
    close(fdOutput);
    // The keys go where the pointer is (no window manager): over the
    // wizard's windows, which open centred.
    RunQuietly({"xdotool", "mousemove", "960", "540"});
}

// The wait after SIGKILL keeps a zombie from staying behind.
CAccProgram::~CAccProgram()
{
    if (m_pImpl->pid > 0 && !m_pImpl->bEnded) {
        kill(m_pImpl->pid, SIGKILL);
        waitpid(m_pImpl->pid, nullptr, 0);
    }
    if (!m_pImpl->strOutputPath.empty())
        unlink(m_pImpl->strOutputPath.c_str());
}

bool CAccProgram::Started() const
{
    return m_pImpl->pid > 0;
}

unsigned long CAccProgram::ProcessId() const
{
    return m_pImpl->pid > 0 ? static_cast<unsigned long>(m_pImpl->pid) : 0;
}

// Returns one tree per showing window. The list is empty if the bus cannot be read or the program
// is not on it yet, so a caller may have to ask again.
std::vector<AccTree> CAccProgram::ReadWindows()
{
    std::vector<AccTree> listWindows;
    // Take the bus's pending announcements (applications that came and
    // went) before asking.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    CGRef<AtspiAccessible> pDesktop(atspi_get_desktop(0));
    if (pDesktop.Get() == nullptr)
        return listWindows;
    GError* pError = nullptr;
    const gint cApps = atspi_accessible_get_child_count(pDesktop.Get(), &pError);
    if (pError != nullptr) {
        g_error_free(pError);
        return listWindows;
    }
    for (gint i = 0; i < cApps; ++i) {
        pError = nullptr;
        CGRef<AtspiAccessible> pApp(atspi_accessible_get_child_at_index(pDesktop.Get(), i, &pError));
        if (pError != nullptr)
            g_error_free(pError);
        if (pApp.Get() == nullptr)
            continue;
        pError = nullptr;
        const guint nPid = atspi_accessible_get_process_id(pApp.Get(), &pError);
        if (pError != nullptr) {
            g_error_free(pError);
            continue;
        }
        // The desktop lists every application on the bus; only the one started here is read.
        if (static_cast<pid_t>(nPid) != m_pImpl->pid)
            continue;
        // Every read asks the program, never a cache that events update.
        atspi_accessible_set_cache_mask(pApp.Get(), ATSPI_CACHE_NONE);
        atspi_accessible_clear_cache(pApp.Get());
        pError = nullptr;
        const gint cWindows = atspi_accessible_get_child_count(pApp.Get(), &pError);
        if (pError != nullptr) {
            g_error_free(pError);
            continue;
        }
        for (gint j = 0; j < cWindows; ++j) {
            pError = nullptr;
            CGRef<AtspiAccessible> pWindow(atspi_accessible_get_child_at_index(pApp.Get(), j, &pError));
            if (pError != nullptr)
                g_error_free(pError);
            if (pWindow.Get() == nullptr || !IsShowing(pWindow.Get()))
                continue;
            AccTree tree;
            ReadTree(pWindow.Get(), 0, tree);
            listWindows.push_back(std::move(tree));
        }
    }
    return listWindows;
}

// True means xdotool succeeded, not that the program has handled the key yet.
bool CAccProgram::PressEnter()
{
    return RunQuietly({"xdotool", "key", "Return"}) == 0;
}

// Returns the exit code, or 128 plus the signal number, so SIGKILL (9) gives 137. It is -1 if the
// program never started or is still running at the timeout; Wait may then be called again. After
// the end, further calls return the stored status.
int CAccProgram::Wait(int nTimeoutMs)
{
    if (m_pImpl->pid <= 0)
        return -1;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!m_pImpl->bEnded) {
        int nStatus = 0;
        const pid_t pidEnded = waitpid(m_pImpl->pid, &nStatus, WNOHANG);
        if (pidEnded == m_pImpl->pid) {
            m_pImpl->bEnded = true;
            m_pImpl->nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
            break;
        }
        // Checked after the poll, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= tEnd)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_pImpl->nStatus;
}

// Rereads the whole file on each call. Text the program still holds in its own buffers is missing,
// so call this after Wait has seen the end to get everything written.
std::string CAccProgram::Output() const
{
    std::ifstream file(m_pImpl->strOutputPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

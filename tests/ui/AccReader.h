#pragma once
// What a screen reader reads from another program: the accessible objects
// of its shown windows, asked for across processes through the platform's
// accessibility interface (Windows: oleacc, AccessibleObjectFromWindow and
// AccessibleChildren, as a screen reader calls them; Linux: AT-SPI on the
// accessibility bus, answered by Qt's bridge). The program is started
// here, and key presses reach it through the window system's input path,
// as a user's do. One implementation per platform beside this file.

#include <memory>
#include <string>
#include <vector>

enum class EAccRole { Window, Button, ProgressBar, Other };

// One accessible object; texts in UTF-8.
struct SAccNode {
    int nDepth = 0;  // 0: the window itself
    EAccRole eRole = EAccRole::Other;
    std::string strRole;  // the platform's own name of the role
    std::string strName;
    std::string strDescription;
    std::string strValue;  // as the platform gives it ("42%" on Windows)
    int nPercent = -1;     // the value as a whole percent; -1 when none
};

// A window's objects, depth first, the window itself first.
using AccTree = std::vector<SAccNode>;

// One line per object, indented by depth: role, name, description, value.
std::string DescribeTree(const AccTree& tree);
std::string DescribeWindows(const std::vector<AccTree>& listWindows);

class CAccProgram {
public:
    // Starts the program with the arguments; it inherits this process's
    // environment (its language among it). Its standard output goes to a
    // file that Output() reads.
    CAccProgram(const std::string& strExe, const std::vector<std::string>& listArgs);
    ~CAccProgram();  // ends the program when it still runs
    CAccProgram(const CAccProgram&) = delete;
    CAccProgram& operator=(const CAccProgram&) = delete;

    bool Started() const;
    // The program's process id, 0 when it did not start.
    unsigned long ProcessId() const;
    // The accessible trees of the program's shown top-level windows, in no
    // particular order; empty while it shows none.
    std::vector<AccTree> ReadWindows();
    // Presses and releases Enter as a user does: the window system sends
    // it to the window that has the focus. False when it could not be made
    // (Windows: another program's window is in the foreground).
    bool PressEnter();
    // Waits for the program to end: its exit status, or -1 when it still
    // runs after nTimeoutMs.
    int Wait(int nTimeoutMs);
    std::string Output() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

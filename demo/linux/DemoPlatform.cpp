#include "demo/DemoPlatform.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "base/linux/Utf8.h"
#include "ui/SplashDlg.h"
#include "ui/fw/qt/QtBackend.h"

double DemoMsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string strStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22 (start time in clock ticks), counted after the command name.
    std::istringstream fields(strStat.substr(strStat.rfind(')') + 2));
    std::string strField;
    for (int i = 3; i <= 22 && fields >> strField; ++i) {
    }
    const double msStart = std::stod(strField) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6 - msStart;
}

double DemoPeakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("VmHWM:", 0) == 0)
            return std::stod(strLine.substr(6)) / 1024.0;
    return 0;
}

namespace {

// Sees every paint; the first one of the title window counts once it is
// done.
class CTitlePaintWatch : public QObject {
public:
    explicit CTitlePaintWatch(std::function<void()> fn) : QObject(qApp), m_fn(std::move(fn))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (m_fn && pEvent->type() == QEvent::Paint && CSplashDlg::s_pSplash != nullptr &&
            pObject == QtWidgetFromHandle(CSplashDlg::s_pSplash->GetSafeHwnd())) {
            QTimer::singleShot(0, this, [fn = std::move(m_fn)] { fn(); });
            m_fn = nullptr;
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

}  // namespace

void DemoOnTitlePainted(std::function<void()> fn)
{
    // Lives as long as the application object.
    new CTitlePaintWatch(std::move(fn));
}

std::vector<std::wstring> DemoArguments(int argc, char** argv)
{
    std::vector<std::wstring> arrArgs;
    for (int i = 0; i < argc; ++i)
        arrArgs.push_back(WidenUtf8(argv[i]));
    return arrArgs;
}

std::filesystem::path DemoPath(const std::wstring& strArg)
{
    return std::filesystem::path(NarrowUtf8(strArg));
}

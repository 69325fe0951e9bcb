#include "demo/DemoPlatform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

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

// The X server's frame buffer at rc, as xwd -root reads it: GetImage of
// the root window. (QScreen::grabWindow copies the root with its
// inferiors, which an X server may compose from the windows' own
// contents: a window that shows black comes out painted.)
QImage FrameBufferPart(const QRect& rc)
{
    auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* pConnection = pX11 != nullptr ? pX11->connection() : nullptr;
    if (pConnection == nullptr || rc.isEmpty())
        return QImage();
    const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pConnection)).data;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(pConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, pScreen->root, static_cast<std::int16_t>(rc.x()),
                      static_cast<std::int16_t>(rc.y()), static_cast<std::uint16_t>(rc.width()),
                      static_cast<std::uint16_t>(rc.height()), ~0u);
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> pReply(
        xcb_get_image_reply(pConnection, cookie, nullptr), &std::free);
    if (!pReply || pReply->depth != 24 ||
        xcb_get_image_data_length(pReply.get()) != static_cast<int>(rc.width() * rc.height() * 4))
        return QImage();
    return QImage(xcb_get_image_data(pReply.get()), rc.width(), rc.height(), rc.width() * 4, QImage::Format_RGB32)
        .copy();
}

// What the screen shows at a rectangle of it: X11 reads the X server's
// frame buffer; Wayland asks the compositor for its
// output (grim, through the screencopy protocol). Null when it cannot.
QImage ScreenPart(const QRect& rc)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return FrameBufferPart(rc);
    QProcess grim;
    grim.start(QStringLiteral("grim"),
               {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-g"),
                QStringLiteral("%1,%2 %3x%4").arg(rc.x()).arg(rc.y()).arg(rc.width()).arg(rc.height()),
                QStringLiteral("-")});
    if (!grim.waitForFinished(5000) || grim.exitCode() != 0)
        return QImage();
    return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

// Whether the screen shows the title window's picture at the window's
// place, against the window's own rendering on a grid of points. Wayland
// keeps a window's place from the program: there the title counts where
// the compositor puts a lone dialog, in the middle of the screen.
bool TitleOnScreen(QWidget& title)
{
    QScreen* pScreen = title.screen();
    if (pScreen == nullptr)
        return false;
    QRect rc(title.mapToGlobal(QPoint(0, 0)), title.size());
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        rc.moveCenter(pScreen->geometry().center());
    const QImage imgScreen = ScreenPart(rc);
    const QImage imgOwn = title.grab().toImage();
    if (imgScreen.isNull() || imgScreen.size() != imgOwn.size())
        return false;
    constexpr int STEPS = 24;
    long nDiff = 0;
    for (int i = 0; i < STEPS; ++i) {
        for (int j = 0; j < STEPS; ++j) {
            const int x = (2 * i + 1) * imgOwn.width() / (2 * STEPS);
            const int y = (2 * j + 1) * imgOwn.height() / (2 * STEPS);
            const QRgb a = imgScreen.pixel(x, y);
            const QRgb b = imgOwn.pixel(x, y);
            nDiff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    }
    return nDiff / (STEPS * STEPS * 3) < 12;
}

// Watches the title from its first paint: when the screen first shows it,
// and whether it is still there a second later.
class CTitleScreenWatch : public QObject {
public:
    explicit CTitleScreenWatch(std::function<void()> fn) : QObject(qApp), m_fn(std::move(fn))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (m_msPainted == 0 && pEvent->type() == QEvent::Paint && CSplashDlg::s_pSplash != nullptr &&
            pObject == QtWidgetFromHandle(CSplashDlg::s_pSplash->GetSafeHwnd())) {
            m_msPainted = DemoMsSinceProcessStart();
            m_timer.start();
            QTimer::singleShot(0, this, [this] { Look(); });
        }
        return false;
    }

private:
    static constexpr qint64 STAY_MS = 1000;     // still there this long after
    static constexpr qint64 GIVE_UP_MS = 2500;  // the title closes at 3000

    void Look()
    {
        QWidget* pTitle =
            CSplashDlg::s_pSplash != nullptr ? QtWidgetFromHandle(CSplashDlg::s_pSplash->GetSafeHwnd()) : nullptr;
        const bool bShown = pTitle != nullptr && TitleOnScreen(*pTitle);
        const qint64 ms = m_timer.elapsed();
        if (m_msSeen < 0 && bShown)
            m_msSeen = ms;
        if (m_msSeen >= 0 && !bShown && m_msCovered < 0)
            m_msCovered = ms;
        if ((m_msSeen >= 0 && ms >= m_msSeen + STAY_MS) || ms >= GIVE_UP_MS || pTitle == nullptr) {
            Report();
            return;
        }
        QTimer::singleShot(10, this, [this] { Look(); });
    }
    void Report()
    {
        std::printf("title painted %.0f ms after process start\n", m_msPainted);
        if (m_msSeen < 0)
            std::printf("title not seen on the screen in %lld ms\n", static_cast<long long>(GIVE_UP_MS));
        else
            std::printf("title on the screen %lld ms after its first paint; %s\n", static_cast<long long>(m_msSeen),
                        m_msCovered < 0 ? "still there a second later" : "gone again before a second");
        std::fflush(stdout);
        if (m_fn)
            std::exchange(m_fn, nullptr)();
    }

    std::function<void()> m_fn;
    double m_msPainted = 0;
    QElapsedTimer m_timer;
    qint64 m_msSeen = -1;
    qint64 m_msCovered = -1;
};

}  // namespace

void DemoOnTitlePainted(std::function<void()> fn)
{
    // Lives as long as the application object.
    new CTitleScreenWatch(std::move(fn));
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

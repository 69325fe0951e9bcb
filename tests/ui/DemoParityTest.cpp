// The Windows demo against the Linux one: both walk through the success
// and both-fail scenarios and picture every screen and pop-up; the same
// screens must show, and each pair of pictures, scaled to one size, must be
// alike to within a small mean distance. The pictures are the same PNGs on
// both systems, so what may differ is only how each scales and blends
// them; a misplaced button or a wrong picture is far beyond that.
//
// The Windows demo comes from the x86_64 build (QUELT_WIN64_DIR) and runs
// under its Wine runner; without that build the cases are skipped.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Mean per-pixel distance: the mean over all pixels of the mean absolute
// difference of red, green and blue (0 to 255), after both pictures were
// scaled to COMPARE_SIZE (about a fifth of the window's width, which keeps
// the layout and drops the scaling filters' differences in fine detail).
// Measured with Wine 8 and Qt 6.4: the right pairs of both scenarios lie
// between 0.9 and 2.1 (the Windows window is 693 x 407 there, as Wine's
// stand-in for Arial makes the dialog units, against 693 x 474 on Qt);
// the connect screen with its button moved by a quarter of its width
// (45 px) is 3.9 from the right picture, another screen 5.9 or more. The
// bound sits between the two.
constexpr double MAX_MEAN_DISTANCE = 3.0;
const QSize COMPARE_SIZE(154, 90);

double PictureDistance(const QImage& a, const QImage& b)
{
    const QImage sa =
        a.convertToFormat(QImage::Format_RGB32).scaled(COMPARE_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage sb =
        b.convertToFormat(QImage::Format_RGB32).scaled(COMPARE_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double dSum = 0;
    for (int y = 0; y < COMPARE_SIZE.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(sa.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(sb.constScanLine(y));
        for (int x = 0; x < COMPARE_SIZE.width(); ++x) {
            dSum += (std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                     std::abs(qBlue(pa[x]) - qBlue(pb[x]))) /
                    3.0;
        }
    }
    return dSum / (static_cast<double>(COMPARE_SIZE.width()) * COMPARE_SIZE.height());
}

// The picture with a region moved by dx, dy; its old place shows what lay
// just above it (the screen's background).
QImage MoveRegion(const QImage& image, const QRect& rc, int dx, int dy)
{
    QImage moved = image.convertToFormat(QImage::Format_RGB32);
    const QImage region = moved.copy(rc);
    QPainter painter(&moved);
    painter.drawImage(rc.topLeft(), moved.copy(rc.translated(0, -rc.height())));
    painter.drawImage(rc.topLeft() + QPoint(dx, dy), region);
    return moved;
}

bool RunProgram(const QString& strProgram, const QStringList& listArgs, QString* pstrOutput)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(strProgram, listArgs);
    const bool bDone = process.waitForFinished(300000);
    *pstrOutput = QString::fromLocal8Bit(process.readAll());
    return bDone && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// name (without the number) -> file
std::map<std::string, QString> PicturesIn(const QDir& dir)
{
    std::map<std::string, QString> map;
    for (const QFileInfo& info : dir.entryInfoList({"*.png"}, QDir::Files, QDir::Name)) {
        const QString strBase = info.completeBaseName();
        map[strBase.mid(strBase.indexOf('-') + 1).toStdString()] = info.filePath();
    }
    return map;
}

const char* const SCENARIOS[] = {"success", "both-fail"};

class DemoParity : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_strWindowsDemo = QString(QUELT_WIN64_DIR) + "/demo/quelt-demo.exe";
        s_strWineRun = QString(QUELT_WIN64_DIR) + "/wine-run";
        if (!QFileInfo::exists(s_strWindowsDemo) || !QFileInfo::exists(s_strWineRun))
            return;
        s_bHaveWindows = true;
        s_root = QDir(QDir::currentPath() + "/demo-parity");
        s_root.removeRecursively();
        for (const char* pszScenario : SCENARIOS) {
            const QString strLinux = s_root.filePath(QString("linux/") + pszScenario);
            const QString strWindows = s_root.filePath(QString("windows/") + pszScenario);
            QString strOut;
            if (!RunProgram(QUELT_DEMO_LINUX, {"--scenario", pszScenario, "--walkthrough", strLinux}, &strOut))
                s_strErrors += QString("Linux demo, %1:\n%2\n").arg(pszScenario, strOut);
            // Wine maps the root of the Linux file system to drive Z:.
            const QString strWinFolder = "Z:" + QString(strWindows).replace('/', '\\');
            if (!RunProgram(s_strWineRun, {s_strWindowsDemo, "--scenario", pszScenario, "--walkthrough", strWinFolder},
                            &strOut))
                s_strErrors += QString("Windows demo, %1:\n%2\n").arg(pszScenario, strOut);
        }
        // Wine's desktop process lives on after the demo; it must be gone
        // before this test's display is.
        QString strOut;
        if (!RunProgram(s_strWineRun, {"--wait-server"}, &strOut))
            s_strErrors += QString("Wine server:\n%1\n").arg(strOut);
    }
    void SetUp() override
    {
        if (!s_bHaveWindows)
            GTEST_SKIP() << "no Windows demo at " << QUELT_WIN64_DIR << " (build the win64 preset)";
        ASSERT_TRUE(s_strErrors.isEmpty()) << s_strErrors.toStdString();
    }
    static QDir Folder(const char* pszSystem, const char* pszScenario)
    {
        return QDir(s_root.filePath(QString("%1/%2").arg(pszSystem, pszScenario)));
    }

    static inline QString s_strWindowsDemo;
    static inline QString s_strWineRun;
    static inline bool s_bHaveWindows = false;
    static inline QDir s_root;
    static inline QString s_strErrors;
};

TEST_F(DemoParity, SameScreensAndAlikePictures)
{
    for (const char* pszScenario : SCENARIOS) {
        const auto mapLinux = PicturesIn(Folder("linux", pszScenario));
        const auto mapWindows = PicturesIn(Folder("windows", pszScenario));
        EXPECT_GE(mapLinux.size(), 7u) << pszScenario;
        std::string strLinux, strWindows;
        for (const auto& [strName, strFile] : mapLinux)
            strLinux += strName + " ";
        for (const auto& [strName, strFile] : mapWindows)
            strWindows += strName + " ";
        EXPECT_EQ(strWindows, strLinux) << pszScenario;
        for (const auto& [strName, strFile] : mapLinux) {
            auto it = mapWindows.find(strName);
            if (it == mapWindows.end())
                continue;
            const QImage imgLinux(strFile);
            const QImage imgWindows(it->second);
            ASSERT_FALSE(imgLinux.isNull() || imgWindows.isNull()) << strName;
            const double dDistance = PictureDistance(imgLinux, imgWindows);
            std::printf("%-10s %-24s %4dx%-4d %4dx%-4d distance %.2f\n", pszScenario, strName.c_str(), imgLinux.width(),
                        imgLinux.height(), imgWindows.width(), imgWindows.height(), dDistance);
            EXPECT_LT(dDistance, MAX_MEAN_DISTANCE) << pszScenario << " " << strName;
        }
    }
}

// The bound catches what parity is for: the same pair, with one picture
// wrong or one button out of place, is far from alike.
TEST_F(DemoParity, WrongPairsAreFarApart)
{
    const auto mapLinux = PicturesIn(Folder("linux", "success"));
    const auto mapWindows = PicturesIn(Folder("windows", "success"));
    for (const char* psz : {"step2-connect", "step3-confirm", "step5-wait-led", "popup-power-off"})
        ASSERT_TRUE(mapLinux.count(psz) && mapWindows.count(psz)) << psz;
    const QImage connectLinux(mapLinux.at("step2-connect"));
    const QImage connectWindows(mapWindows.at("step2-connect"));

    struct SWrong {
        const char* pszWhat;
        QImage image;
    };
    // The centre button of a one-button step (dialog units 171, 205,
    // 120 x 32), moved by a quarter of its width, and by its whole width.
    const QRect rcButton(257, 359, 180, 56);
    const SWrong arrWrong[] = {
        {"button moved 45 px", MoveRegion(connectLinux, rcButton, -45, 0)},
        {"button moved 180 px", MoveRegion(connectLinux, rcButton, 180, 0)},
        {"another step's picture", QImage(mapLinux.at("step5-wait-led"))},
        {"the confirm step", QImage(mapLinux.at("step3-confirm"))},
        {"a pop-up over it", QImage(mapLinux.at("popup-power-off"))},
    };
    for (const SWrong& wrong : arrWrong) {
        const double dDistance = PictureDistance(wrong.image, connectWindows);
        std::printf("wrong pair: %-24s distance %.2f\n", wrong.pszWhat, dDistance);
        EXPECT_GT(dDistance, MAX_MEAN_DISTANCE) << wrong.pszWhat;
    }
    // And the right pair is alike.
    EXPECT_LT(PictureDistance(connectLinux, connectWindows), MAX_MEAN_DISTANCE);
}

}  // namespace

// What the program draws into its pictures, as the demo's walkthrough
// pictures it: the percent under the sending pop-up's bar, the countdown of
// the settle wait and the version in the restart band's box must be the
// language block's glyph strip (resources/images/<block>/24.png), its cells
// side by side pixel for pixel in the language's own format, and the
// version box's frame and the white inside it untouched.
//
// The expected cells are written out here for each language; the strip's
// cells come from the generated table beside the pictures.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <map>
#include <string>
#include <vector>

#include "resources/ArtLayout.h"
#include "resources/images/FigureStrips.h"

namespace {

struct LANGUAGE_CASE {
    const char* pszLocale;
    std::uint16_t wBase;
    std::vector<int> listHalf;  // the percent at half way: 50
    std::vector<int> listWait;  // the countdown's first second: 1
};

constexpr int P = FIG_PERCENT, S = FIG_SPACE, U = FIG_UNIT;

const LANGUAGE_CASE CASES[] = {
    {"en_US.UTF-8", 0x0900, {5, 0, P}, {1, S, U}},                                                 // 50%, 1 s
    {"tr_TR.UTF-8", 0x1F00, {P, 5, 0}, {1, S, U}},                                                 // %50, 1 sn
    {"fr_FR.UTF-8", 0x0C00, {5, 0, S, P}, {1, S, U}}, {"ja_JP.UTF-8", 0x1100, {5, 0, P}, {1, U}},  // 50%, 1秒
    {"th_TH.UTF-8", 0x1E00, {5, 0, P}, {1, S, U}},
};

const char* const SCENARIOS[] = {"success", "not-taken"};

// The pictures of one system in one language.
struct RUN_SET {
    const char* pszSystem;  // "linux" or "windows"
    const LANGUAGE_CASE* pCase;
};

const FIGURE_STRIP& StripOf(std::uint16_t wBase)
{
    for (const FIGURE_STRIP& strip : ARR_FIGURE_STRIPS)
        if (strip.wLangBase == wBase)
            return strip;
    ADD_FAILURE() << "no strip for " << wBase;
    return ARR_FIGURE_STRIPS[0];
}

// The cells side by side, as one picture.
QImage Compose(const QImage& strip, const FIGURE_ROW& row, const std::vector<int>& listCells)
{
    int cx = 0;
    for (const int n : listCells)
        cx += row.arrCells[n].cx;
    QImage out(cx, row.cy, QImage::Format_RGB32);
    int x = 0;
    for (const int n : listCells) {
        const FIGURE_CELL& cell = row.arrCells[n];
        for (int y = 0; y < row.cy; ++y)
            for (int i = 0; i < cell.cx; ++i)
                out.setPixel(x + i, y, strip.pixel(cell.x + i, row.y + y) | 0xFF000000u);
        x += cell.cx;
    }
    return out;
}

// Every place where the picture holds needle exactly.
std::vector<QPoint> FindExactly(const QImage& picture, const QImage& needle)
{
    std::vector<QPoint> list;
    for (int y = 0; y + needle.height() <= picture.height(); ++y) {
        for (int x = 0; x + needle.width() <= picture.width(); ++x) {
            bool bSame = true;
            for (int j = 0; j < needle.height() && bSame; ++j) {
                const auto* pPic = reinterpret_cast<const QRgb*>(picture.constScanLine(y + j)) + x;
                const auto* pNeedle = reinterpret_cast<const QRgb*>(needle.constScanLine(j));
                for (int i = 0; i < needle.width() && bSame; ++i)
                    bSame = (pPic[i] | 0xFF000000u) == (pNeedle[i] | 0xFF000000u);
            }
            if (bSame)
                list.emplace_back(x, y);
        }
    }
    return list;
}

// Within the rounding of a box's corner.
bool InCorner(const QRect& rc, int x, int y)
{
    constexpr int N = 4;
    return (x < rc.left() + N || x > rc.right() - N) && (y < rc.top() + N || y > rc.bottom() - N);
}

class DemoFigures : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = QDir(QDir::currentPath() + "/demo-figures");
        s_root.removeRecursively();
        for (const LANGUAGE_CASE& c : CASES)
            s_listSets.push_back({"linux", &c});
        // Every Linux run at once: each is a program of its own.
        std::vector<std::unique_ptr<QProcess>> listRuns;
        for (const LANGUAGE_CASE& c : CASES) {
            for (const char* pszScenario : SCENARIOS) {
                auto pProcess = std::make_unique<QProcess>();
                pProcess->setProcessChannelMode(QProcess::MergedChannels);
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("QT_QPA_PLATFORM", "offscreen");
                env.insert("LC_ALL", c.pszLocale);
                pProcess->setProcessEnvironment(env);
                pProcess->start(QUELT_DEMO_EXE, {"--scenario", pszScenario, "--walkthrough",
                                                 Folder({"linux", &c}, pszScenario).path()});
                listRuns.push_back(std::move(pProcess));
            }
        }
        for (auto& pProcess : listRuns) {
            if (!pProcess->waitForFinished(300000) || pProcess->exitCode() != 0)
                s_strErrors += pProcess->arguments().join(' ') + ":\n" + QString::fromLocal8Bit(pProcess->readAll());
        }
        // The Windows demo of the x86_64 build, when there is one, in
        // English (Wine's language), one run after the other on its Wine
        // server; its window is 693 x 407, the figures keep their pixels.
        const QString strWineRun = QString(QUELT_WIN64_DIR) + "/wine-run";
        const QString strWindowsDemo = QString(QUELT_WIN64_DIR) + "/demo/quelt-demo.exe";
        if (!QFileInfo::exists(strWineRun) || !QFileInfo::exists(strWindowsDemo))
            return;
        s_listSets.push_back({"windows", &CASES[0]});
        for (const char* pszScenario : SCENARIOS) {
            // Wine maps the root of the Linux file system to drive Z:.
            const QString strFolder = "Z:" + Folder(s_listSets.back(), pszScenario).path().replace('/', '\\');
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(strWineRun, {strWindowsDemo, "--scenario", pszScenario, "--walkthrough", strFolder});
            if (!process.waitForFinished(300000) || process.exitCode() != 0)
                s_strErrors +=
                    QString("Windows demo, %1:\n%2\n").arg(pszScenario, QString::fromLocal8Bit(process.readAll()));
        }
        // Wine's desktop process lives on after the demo; it must be gone
        // before this test's display is.
        QProcess wait;
        wait.start(strWineRun, {"--wait-server"});
        wait.waitForFinished(120000);
    }

    static QDir Folder(const RUN_SET& r, const char* pszScenario)
    {
        return QDir(s_root.filePath(QString("%1/%2/%3").arg(r.pszSystem, r.pCase->pszLocale, pszScenario)));
    }

    // The walkthrough's picture of a screen, by its name.
    static QImage Picture(const RUN_SET& r, const char* pszScenario, const QString& strName)
    {
        for (const QFileInfo& info : Folder(r, pszScenario).entryInfoList({"*.png"}, QDir::Files))
            if (info.completeBaseName().section('-', 1) == strName)
                return QImage(info.filePath()).convertToFormat(QImage::Format_RGB32);
        ADD_FAILURE() << r.pszSystem << " " << r.pCase->pszLocale << " " << pszScenario << ": no picture "
                      << strName.toStdString();
        return {};
    }

    static QImage Strip(const LANGUAGE_CASE& c)
    {
        return QImage(QString::asprintf("%s/%04X/24.png", QUELT_IMAGES_DIR, static_cast<unsigned>(c.wBase)))
            .convertToFormat(QImage::Format_ARGB32);
    }

    void SetUp() override { ASSERT_TRUE(s_strErrors.isEmpty()) << s_strErrors.toStdString(); }

    static inline QDir s_root;
    static inline QString s_strErrors;
    static inline std::vector<RUN_SET> s_listSets;
};

// The progress pop-up's percent at half way and its countdown after the
// last byte, in both scenarios.
TEST_F(DemoFigures, ProgressAndCountdownAreTheStripsGlyphsInTheLanguagesFormat)
{
    for (const RUN_SET& r : s_listSets) {
        const LANGUAGE_CASE& c = *r.pCase;
        SCOPED_TRACE(std::string(r.pszSystem) + " " + c.pszLocale);
        const QImage strip = Strip(c);
        ASSERT_FALSE(strip.isNull());
        const FIGURE_ROW& row = StripOf(c.wBase).arrRows[static_cast<int>(EFigureStyle::Progress)];
        for (const char* pszScenario : SCENARIOS) {
            SCOPED_TRACE(pszScenario);
            for (const auto& [strName, listCells] : {std::pair{QString("popup-sending-50"), c.listHalf},
                                                     std::pair{QString("popup-sending-wait-1"), c.listWait}}) {
                const QImage picture = Picture(r, pszScenario, strName);
                ASSERT_FALSE(picture.isNull());
                const std::vector<QPoint> listAt = FindExactly(picture, Compose(strip, row, listCells));
                ASSERT_EQ(listAt.size(), 1u) << strName.toStdString();
                // In the lower part of the pop-up, about the window's middle.
                EXPECT_GT(listAt[0].y(), picture.height() / 2) << strName.toStdString();
                EXPECT_LT(std::abs(listAt[0].x() + Compose(strip, row, listCells).width() / 2 - picture.width() / 2), 8)
                    << strName.toStdString();
            }
        }
    }
}

// The version the machine reports: 1.20 once confirmed, 1.10 when the
// update was not taken, beside the 1.20 sent; inside the boxes with white
// around them, the frames blue as the pictures draw them.
TEST_F(DemoFigures, VersionIsTheStripsGlyphsInsideAnUntouchedBox)
{
    const std::vector<int> listNew = {1, FIG_DOT, 2, 0}, listOld = {1, FIG_DOT, 1, 0};
    for (const RUN_SET& r : s_listSets) {
        const LANGUAGE_CASE& c = *r.pCase;
        SCOPED_TRACE(std::string(r.pszSystem) + " " + c.pszLocale);
        const QImage strip = Strip(c);
        const FIGURE_ROW& row = StripOf(c.wBase).arrRows[static_cast<int>(EFigureStyle::Version)];
        // Not taken shows the version sent beside the one reported.
        for (const auto& [pszScenario, strName, listCells, box] :
             {std::tuple{SCENARIOS[0], QString("step6-updated-confirmed"), listNew, RC_RESTART_VERSION},
              std::tuple{SCENARIOS[1], QString("step6-updated-not-taken"), listOld, RC_RESTART_VERSION},
              std::tuple{SCENARIOS[1], QString("step6-updated-not-taken"), listNew, RC_RESTART_SENT}}) {
            SCOPED_TRACE(std::string(pszScenario) + (box.x == RC_RESTART_SENT.x ? " sent" : " reported"));
            const QImage picture = Picture(r, pszScenario, strName);
            ASSERT_FALSE(picture.isNull());
            const QImage needle = Compose(strip, row, listCells);
            const std::vector<QPoint> listAt = FindExactly(picture, needle);
            ASSERT_EQ(listAt.size(), 1u);
            // The box in the window's pixels, as the window scales the
            // success screen: its frame is the two pixels at each edge.
            const double kx = picture.width() / double(CX_FULL_IMAGE), ky = picture.height() / double(CY_FULL_IMAGE);
            const int xLeft = int(box.x * kx), xRight = int((box.x + box.cx) * kx);
            const int yTop = int(box.y * ky), yBottom = int((box.y + box.cy) * ky);
            const QRect rcInside(QPoint(xLeft + 2, yTop + 2), QPoint(xRight - 2, yBottom - 2));
            const QRect rcFigures(listAt[0], needle.size());
            // Padding: a pixel of the box's white at least on every side.
            EXPECT_TRUE(rcInside.adjusted(1, 1, -1, -1).contains(rcFigures))
                << "figures at " << rcFigures.x() << "," << rcFigures.y() << " " << rcFigures.width() << "x"
                << rcFigures.height() << ", inside of the box " << rcInside.x() << "," << rcInside.y() << " "
                << rcInside.width() << "x" << rcInside.height();
            // Between the frame and the figures only white.
            int nNotWhite = 0;
            for (int y = rcInside.top(); y <= rcInside.bottom(); ++y)
                for (int x = rcInside.left(); x <= rcInside.right(); ++x)
                    if (!rcFigures.contains(x, y) && !InCorner(rcInside, x, y) &&
                        (picture.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                        ++nNotWhite;
            EXPECT_EQ(nNotWhite, 0);
            // The frame, away from its rounded corners: across each edge
            // (the two pixels at it and one either side) the picture's blue,
            // and no figure's dark grey ink.
            int nGaps = 0, nInked = 0;
            const auto across = [&](int x, int y, int dx, int dy) {
                bool bBlue = false;
                for (int i = -2; i <= 1; ++i) {
                    const QRgb p = picture.pixel(x + i * dx, y + i * dy);
                    bBlue = bBlue || qBlue(p) > qRed(p) + 40;
                    nInked += qRed(p) < 160 && qBlue(p) < qRed(p) + 30 ? 1 : 0;
                }
                nGaps += bBlue ? 0 : 1;
            };
            for (int x = xLeft + 6; x < xRight - 6; ++x) {
                across(x, yTop, 0, 1);
                across(x, yBottom, 0, 1);
            }
            for (int y = yTop + 6; y < yBottom - 6; ++y) {
                across(xLeft, y, 1, 0);
                across(xRight, y, 1, 0);
            }
            EXPECT_EQ(nGaps, 0) << "places where the frame is missing";
            EXPECT_EQ(nInked, 0) << "ink on the frame";
        }
    }
}

}  // namespace

// Figures, not a test: the time of a screen change (ShowStep, which decodes
// the step's pictures, and the first paint that follows) against decoding
// the same PNG files alone, in one run on Qt's offscreen platform.
//
//   bench_ui_screen [rounds]

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/AppState.h"
#include "resources/ImageStore.h"
#include "ui/MainDlg.h"
#include "ui/SplashDlg.h"
#include "ui/WizardSteps.h"
#include "ui/fw/qt/QtBackend.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What ShowStep decodes for row i: background, overlay, the visible faces.
void DecodeRow(int i)
{
    const STEP_INFO& row = g_StepTable[i];
    std::unique_ptr<CBitmap> arr[4] = {LoadPngBitmap(row.nBackImage),
                                       row.nOverlayImage ? LoadPngBitmap(row.nOverlayImage) : nullptr,
                                       LoadPngBitmap(row.nButtonImage),
                                       row.nButtonImage2 ? LoadPngBitmap(row.nButtonImage2) : nullptr};
    if (!arr[0])
        std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    const int nRounds = argc > 1 ? std::atoi(argv[1]) : 20;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CQtSession session(argc, argv);
    CAppState::Get().m_wLangBase = 0x0900;

    CMainDlg dlg;
    if (!dlg.Create(nullptr))
        return 1;
    if (CSplashDlg::s_pSplash != nullptr)
        CSplashDlg::s_pSplash->DestroyWindow();
    QWidget* pWidget = QtWidgetFromHandle(dlg.GetSafeHwnd());
    QApplication::processEvents();

    // Each round: every step once, decoded alone and shown, interleaved so
    // that load on the machine hits both alike. Medians over the rounds.
    std::vector<double> listDecode, listShow, listPaint;
    for (int n = 0; n < nRounds; ++n) {
        Clock::duration dDecode{}, dShow{}, dPaint{};
        for (int i = STEP_CONNECT - 1; i < STEP_COUNT; ++i) {
            // Alternate which of the two goes first: the allocator serves
            // the second from memory the first just gave back.
            const bool bDecodeFirst = (n + i) % 2 == 0;
            Clock::duration dThisDecode{};
            auto decode = [&] {
                const auto t0 = Clock::now();
                DecodeRow(i);
                dThisDecode = Clock::now() - t0;
            };
            if (bDecodeFirst)
                decode();
            const auto t1 = Clock::now();
            dlg.ShowStep(i);
            const auto tShown = Clock::now();
            pWidget->repaint();  // the first paint, buttons included
            const auto t2 = Clock::now();
            if (!bDecodeFirst)
                decode();
            dDecode += dThisDecode;
            dShow += t2 - t1;
            dPaint += t2 - tShown;
        }
        listDecode.push_back(Ms(dDecode) / (STEP_COUNT - 1));
        listShow.push_back(Ms(dShow) / (STEP_COUNT - 1));
        listPaint.push_back(Ms(dPaint) / (STEP_COUNT - 1));
    }
    auto median = [](std::vector<double> list) {
        std::sort(list.begin(), list.end());
        return list[list.size() / 2];
    };
    const double msShow = median(listShow), msDecode = median(listDecode);
    std::printf("screen change (ShowStep + first paint): %.2f ms\n", msShow);
    std::printf("  of which the first paint:             %.2f ms\n", median(listPaint));
    std::printf("decoding the same PNG files alone:      %.2f ms\n", msDecode);
    std::printf("ratio: %.2f (medians of %d rounds of %d screen changes)\n", msShow / msDecode, nRounds,
                STEP_COUNT - 1);
    return 0;
}

// Figures, not a test: the time of a screen change of the main window
// (ShowStep, which decodes the step's pictures, and the first paint that
// follows, buttons included) against decoding the same pictures alone, in
// one run, on whichever backend this build has:
//
//   QT_QPA_PLATFORM=offscreen bench_ui_screen [rounds]    (Qt)
//   build/win64/wine-run bench_ui_screen.exe [rounds]      (Win32 under Wine)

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
#include "ui/fw/FwProbe.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// What ShowStep decodes for row i: background, overlay, the visible faces.
void DecodeRow(int i)
{
    const STEP_INFO& row = g_StepTable[i];
    std::unique_ptr<CBitmap> arr[4] = {
        LoadPngBitmap(row.nBackImage), row.nOverlayImage ? LoadPngBitmap(row.nOverlayImage) : nullptr,
        LoadPngBitmap(row.nButtonImage), row.nButtonImage2 ? LoadPngBitmap(row.nButtonImage2) : nullptr};
    if (!arr[0])
        std::abort();
}

double Median(std::vector<double> list)
{
    std::sort(list.begin(), list.end());
    return list[list.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int nRounds = argc > 1 ? std::atoi(argv[1]) : 20;
    CFwSession session(argc, argv);
    CAppState::Get().m_wLangBase = 0x0900;
    std::vector<double> listDecode, listShow, listPaint;
    {
        CMainDlg dlg;
        if (!dlg.Create(nullptr))
            return 1;
        if (CSplashDlg::s_pSplash != nullptr)
            CSplashDlg::s_pSplash->DestroyWindow();
        const FW_HWND hDlg = dlg.GetSafeHwnd();
        dlg.ShowWindow(true);
        FwProbePump(200);

        // Each round: every step once, decoded alone and shown, interleaved
        // so that load on the machine hits both alike; the order of the two
        // alternates, since the allocator serves the second from memory the
        // first gave back. Medians over the rounds.
        for (int n = 0; n < nRounds; ++n) {
            Clock::duration dDecode{}, dShow{}, dPaint{};
            for (int i = STEP_CONNECT - 1; i < STEP_COUNT; ++i) {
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
                FwProbePaintNow(hDlg);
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
        dlg.DestroyWindow();
    }
    const double msShow = Median(listShow), msDecode = Median(listDecode);
    std::printf("screen change (ShowStep + first paint): %.2f ms\n", msShow);
    std::printf("  of which the first paint:             %.2f ms\n", Median(listPaint));
    std::printf("decoding the same pictures alone:       %.2f ms\n", msDecode);
    std::printf("ratio: %.2f (medians of %d rounds of %d screen changes)\n", msShow / msDecode, nRounds,
                STEP_COUNT - 1);
    return 0;
}

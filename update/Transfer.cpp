#include "update/Transfer.h"

#include "base/BasePlatform.h"
#include "device/Device.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "update/RestartWatch.h"
#include "update/UpdateMessages.h"
#include "update/UpdatePlatform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>

namespace {
std::atomic<bool> g_bLeftAfterStream{false};

// The package is read in parts of this size.
constexpr std::uint32_t CB_READ_PART = 1u << 20;

[[noreturn]] void Fail(const wchar_t* pszMessage)
{
    throw CErrorMessage(pszMessage);
}
}  // namespace

std::vector<std::uint8_t> ReadPackage(const wchar_t* pszFile)
{
    CPackageFile file;
    if (!file.Open(pszFile)) {
        Fail(MSG_FILE_OPEN);
    }
    SPackageStamp stampBefore;
    if (!file.Stamp(stampBefore)) {
        Fail(MSG_FILE_READ);
    }
    if (stampBefore.qwSize > CB_PACKAGE_MAX) {
        Fail(MSG_PACKAGE_TOO_LARGE);
    }
    std::vector<std::uint8_t> arrBytes(static_cast<std::size_t>(stampBefore.qwSize));
    std::size_t cbRead = 0;
    for (;;) {
        // One byte of room beyond the size: a file that grew shows here.
        std::uint8_t chBeyond = 0;
        const std::size_t cbLeft = arrBytes.size() - cbRead;
        std::uint8_t* pTarget = cbLeft > 0 ? arrBytes.data() + cbRead : &chBeyond;
        const auto dwAsk = static_cast<std::uint32_t>(cbLeft > 0 ? (cbLeft < CB_READ_PART ? cbLeft : CB_READ_PART) : 1);
        std::uint32_t dwCount = 0;
        if (!file.Read(pTarget, dwAsk, dwCount)) {
            Fail(MSG_FILE_READ);
        }
        if (dwCount == 0) {
            break;
        }
        if (cbLeft == 0) {
            Fail(MSG_PACKAGE_CHANGED);
        }
        cbRead += dwCount;
    }
    SPackageStamp stampAfter;
    if (cbRead != arrBytes.size() || !file.Stamp(stampAfter) || !(stampAfter == stampBefore)) {
        Fail(MSG_PACKAGE_CHANGED);
    }
    // An empty package is no firmware: reporting it sent would leave the
    // machine without any while the wizard says it is updated.
    if (arrBytes.empty()) {
        Fail(MSG_FILE_READ);
    }
    return arrBytes;
}

std::chrono::milliseconds StreamTimeBound(std::uint64_t cbPackage) noexcept
{
    constexpr std::uint64_t CB_MIB = std::uint64_t{1} << 20;
    const std::uint64_t msPerMiB = g_StreamTimePerMiB.Get();
    // Rounded up; CB_PACKAGE_MAX keeps the product far from overflowing.
    const std::uint64_t msSize = (cbPackage * msPerMiB + CB_MIB - 1) / CB_MIB;
    return std::chrono::milliseconds(g_StreamTimeBase.Get() + msSize);
}

std::uint64_t SendPackage(CUsbChannel& device, const std::vector<std::uint8_t>& arrPackage,
                          ITransferProgress* pProgress, const std::stop_token& stop)
{
    std::uint64_t qwSent = 0;
    const std::uint64_t qwTotal = arrPackage.size();
    // A trickle that keeps each piece within its bound still ends here.
    const auto tpDeadline = std::chrono::steady_clock::now() + StreamTimeBound(qwTotal);
    device.m_tpWriteDeadline = tpDeadline;
    if (pProgress != nullptr)
        pProgress->OnProgress(STransferProgress{0, qwTotal, -1});
    while (qwSent < qwTotal) {
        const std::uint64_t qwLeft = qwTotal - qwSent;
        const auto dwPiece = static_cast<std::uint32_t>(qwLeft < CB_TRANSFER_PIECE ? qwLeft : CB_TRANSFER_PIECE);
        if (stop.stop_requested()) {
            Fail(MSG_TRANSFER_STOPPED);
        }
        if (!device.Write(arrPackage.data() + qwSent, dwPiece)) {
            Fail(std::chrono::steady_clock::now() >= tpDeadline ? MSG_STREAM_TOO_SLOW : MSG_DEVICE_WRITE);
        }
        qwSent += dwPiece;
        if (pProgress != nullptr)
            pProgress->OnProgress(STransferProgress{qwSent, qwTotal, -1});
    }
    return qwSent;
}

namespace {
// How far OpenAndSend came.
enum class EStage { Open, ReadPackage, Send };

// Opens the channel, reads the package whole and sends it; the channel is
// left open. eStage: the stage that raised, when one did.
void OpenAndSend(CUsbChannel& device, const wchar_t* pszDevicePath, const wchar_t* pszFile,
                 ITransferProgress* pProgress, const std::stop_token& stop, EStage& eStage)
{
    eStage = EStage::Open;
    if (!device.Open(pszDevicePath)) {
        throw CErrorMessage(std::wstring(MSG_DEVICE_OPEN) + device.OpenFailureText());
    }
    eStage = EStage::ReadPackage;
    const std::vector<std::uint8_t> arrPackage = ReadPackage(pszFile);
    eStage = EStage::Send;
    const std::uint64_t qwSent = SendPackage(device, arrPackage, pProgress, stop);
    DebugOutput((std::to_wstring(qwSent) + L" bytes send\n").c_str());
}
}  // namespace

bool SendFileToDevice(const wchar_t* pszDevicePath, const wchar_t* pszFile, ITransferProgress* pProgress,
                      const std::stop_token& stop)
{
    CUsbChannel device;
    EStage eStage = EStage::Open;
    OpenAndSend(device, pszDevicePath, pszFile, pProgress, stop, eStage);
    return true;
}

namespace {
// The settle wait, told second by second: the sink hears the whole seconds
// left each time they change, and 0 at the end. Between, discovery is
// asked every poll period whether the machine is still there: one that
// restarts by itself now is back before the restart watch starts. False
// when a stop ended it.
bool SettleWait(ITransferProgress* pProgress, std::uint64_t qwTotal, const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    using namespace std::chrono;
    const steady_clock::time_point tEnd = steady_clock::now() + milliseconds(g_TransferSettleTime.Get());
    steady_clock::time_point tLook = steady_clock::now();
    std::int64_t nShown = -1;
    for (;;) {
        const steady_clock::time_point tNow = steady_clock::now();
        const nanoseconds nsLeft = tEnd - tNow;
        if (nsLeft <= nanoseconds::zero())
            break;
        if (tNow >= tLook) {
            if (!g_bLeftAfterStream.load() && ListMachinePaths().empty()) {
                g_bLeftAfterStream.store(true);
                DebugOutput(L"The machine has gone during the settle wait: it restarts by itself.\n");
            }
            tLook = tNow + milliseconds(g_RestartPollPeriod.Get());
        }
        const std::int64_t nSeconds = (nsLeft + seconds(1) - nanoseconds(1)) / seconds(1);
        // Each second once: a wake a little early must not tell it again.
        if (pProgress != nullptr && nSeconds != nShown)
            pProgress->OnProgress(STransferProgress{qwTotal, qwTotal, nSeconds});
        nShown = nSeconds;
        // Wake when the shown second runs out, discovery is next asked or
        // a stop comes, in whole milliseconds: the Windows wait ends early
        // by the fraction of one it drops.
        const nanoseconds nsSecond = nsLeft - seconds(nSeconds - 1);
        const nanoseconds nsLook = tLook - steady_clock::now();
        cv.wait_for(lock, stop, ceil<milliseconds>(nsLook < nsSecond ? nsLook : nsSecond), [] { return false; });
        if (stop.stop_requested())
            return false;
    }
    if (pProgress != nullptr)
        pProgress->OnProgress(STransferProgress{qwTotal, qwTotal, 0});
    return true;
}
}  // namespace

int SendFirmware(const wchar_t* pszPackage, ITransferProgress* pProgress, const std::stop_token& stop) noexcept
{
    std::uint64_t qwTotal = 0;
    // Learns the total from the sending itself.
    class CTotal final : public ITransferProgress {
    public:
        CTotal(ITransferProgress* pNext, std::uint64_t& qwTotal) : m_pNext(pNext), m_qwTotal(qwTotal) {}
        void OnProgress(const STransferProgress& progress) noexcept override
        {
            m_qwTotal = progress.qwTotal;
            if (m_pNext != nullptr)
                m_pNext->OnProgress(progress);
        }

    private:
        ITransferProgress* m_pNext;
        std::uint64_t& m_qwTotal;
    } total(pProgress, qwTotal);

    g_bLeftAfterStream.store(false);
    EStage eStage = EStage::Open;
    // Nothing may leave the worker's thread: every failure is a failed
    // attempt with its line.
    try {
        wchar_t szPath[CCH_MAX_PATH] = {};
        FindDevicePath(szPath);
        // Held until the settle wait has ended: while the machine writes
        // its flash nobody else may open it and send it anything.
        CUsbChannel device;
        OpenAndSend(device, szPath, pszPackage, &total, stop, eStage);
        if (!SettleWait(pProgress, qwTotal, stop)) {
            Fail(MSG_TRANSFER_STOPPED);
        }
    } catch (const CErrorMessage& error) {
        DebugOutput(error.Text());
        // The package's fault, not the machine's: it got nothing.
        if (eStage == EStage::ReadPackage) {
            DebugOutput(MSG_PACKAGE_NOT_SENT);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        DebugOutput(MSG_OUT_OF_MEMORY);
        return 0;
    } catch (...) {
        DebugOutput(MSG_UNEXPECTED);
        return 0;
    }
    return 1;
}

int SendFirmwareProc(CAppState& app) noexcept
{
    return SendFirmware(app.m_szFirmwareFile, nullptr, {});
}

bool MachineLeftAfterLastStream() noexcept
{
    return g_bLeftAfterStream.load();
}

#include "update/Transfer.h"

#include "base/BasePlatform.h"
#include "device/Device.h"
#include "device/Discovery.h"
#include "device/ErrorMessage.h"
#include "update/UpdateMessages.h"
#include "update/UpdatePlatform.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>

namespace {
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

std::uint64_t SendPackage(CUsbChannel& device, const std::vector<std::uint8_t>& arrPackage,
                          ITransferProgress* pProgress, const std::stop_token& stop)
{
    std::uint64_t qwSent = 0;
    const std::uint64_t qwTotal = arrPackage.size();
    if (pProgress != nullptr)
        pProgress->OnProgress(STransferProgress{0, qwTotal, -1});
    while (qwSent < qwTotal) {
        const std::uint64_t qwLeft = qwTotal - qwSent;
        const auto dwPiece = static_cast<std::uint32_t>(qwLeft < CB_TRANSFER_PIECE ? qwLeft : CB_TRANSFER_PIECE);
        if (stop.stop_requested()) {
            Fail(MSG_TRANSFER_STOPPED);
        }
        if (!device.Write(arrPackage.data() + qwSent, dwPiece)) {
            Fail(MSG_DEVICE_WRITE);
        }
        qwSent += dwPiece;
        if (pProgress != nullptr)
            pProgress->OnProgress(STransferProgress{qwSent, qwTotal, -1});
    }
    return qwSent;
}

bool SendFileToDevice(const wchar_t* pszDevicePath, const wchar_t* pszFile, ITransferProgress* pProgress,
                      const std::stop_token& stop)
{
    CUsbChannel device;
    if (!device.Open(pszDevicePath)) {
        throw CErrorMessage(std::wstring(MSG_DEVICE_OPEN) + device.OpenFailureText());
    }
    const std::vector<std::uint8_t> arrPackage = ReadPackage(pszFile);
    const std::uint64_t qwSent = SendPackage(device, arrPackage, pProgress, stop);
    DebugOutput((std::to_wstring(qwSent) + L" bytes send\n").c_str());
    return true;
}

namespace {
// The settle wait, told second by second: the sink hears the whole seconds
// left each time they change, and 0 at the end. False when a stop ended it.
bool SettleWait(ITransferProgress* pProgress, std::uint64_t qwTotal, const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    using namespace std::chrono;
    const steady_clock::time_point tEnd = steady_clock::now() + milliseconds(g_TransferSettleTime.Get());
    std::int64_t nShown = -1;
    for (;;) {
        const nanoseconds nsLeft = tEnd - steady_clock::now();
        if (nsLeft <= nanoseconds::zero())
            break;
        const std::int64_t nSeconds = (nsLeft + seconds(1) - nanoseconds(1)) / seconds(1);
        // Each second once: a wake a little early must not tell it again.
        if (pProgress != nullptr && nSeconds != nShown)
            pProgress->OnProgress(STransferProgress{qwTotal, qwTotal, nSeconds});
        nShown = nSeconds;
        // Wake when the shown second runs out, in whole milliseconds: the
        // Windows sleep ends early by the fraction of one it drops.
        cv.wait_for(lock, stop, ceil<milliseconds>(nsLeft - seconds(nSeconds - 1)), [] { return false; });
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

    // Nothing may leave the worker's thread: every failure is a failed
    // attempt with its line.
    try {
        wchar_t szPath[CCH_MAX_PATH] = {};
        FindDevicePath(szPath);
        SendFileToDevice(szPath, pszPackage, &total, stop);
    } catch (const CErrorMessage& error) {
        DebugOutput(error.Text());
        return 0;
    } catch (const std::bad_alloc&) {
        DebugOutput(MSG_OUT_OF_MEMORY);
        return 0;
    } catch (...) {
        DebugOutput(MSG_UNEXPECTED);
        return 0;
    }
    if (!SettleWait(pProgress, qwTotal, stop)) {
        DebugOutput(MSG_TRANSFER_STOPPED);
        return 0;
    }
    return 1;
}

int SendFirmwareProc(CAppState& app) noexcept
{
    return SendFirmware(app.m_szFirmwareFile, nullptr, {});
}

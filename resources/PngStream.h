#pragma once
// A read-only stream over a copy of one PNG file's bytes.
//
// Each platform defines CPngStream::Impl in its folder: on Windows a COM
// IStream over a movable global memory block (resources/win32/PngStreamImpl.h),
// on Linux the bytes read from the embedded Qt resource.

#include <cstdint>
#include <memory>
#include <vector>

class CPngStream {
public:
    struct Impl;

    explicit CPngStream(std::unique_ptr<Impl> pImpl) noexcept;
    ~CPngStream();
    CPngStream(const CPngStream&) = delete;
    CPngStream& operator=(const CPngStream&) = delete;

    // Reads everything from the current position to the end and leaves the
    // position there. Empty on a read error.
    std::vector<std::uint8_t> ReadToEnd();

    Impl& GetImpl() noexcept { return *m_pImpl; }

private:
    std::unique_ptr<Impl> m_pImpl;
};

#pragma once
// A read-only stream over a copy of one PNG file's bytes.
//
// Each platform defines CPngStream::Impl in its folder: on Windows a COM
// memory stream over a copy of the resource (resources/win32/PngStreamImpl.h),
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

    Impl& GetImpl() noexcept { return *m_pImpl; }

private:
    std::unique_ptr<Impl> m_pImpl;
};

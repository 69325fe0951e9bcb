#pragma once
// CPngStream over a COM memory stream that holds its own copy of the bytes.

#include <windows.h>
#include <objidl.h>

#include "resources/PngStream.h"

struct CPngStream::Impl {
    explicit Impl(IStream* pStream) noexcept : m_pStream(pStream) {}
    ~Impl()
    {
        if (m_pStream != nullptr) {
            m_pStream->Release();
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    IStream* m_pStream;  // one reference, released by the destructor
};

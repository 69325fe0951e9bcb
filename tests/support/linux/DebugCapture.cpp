/*
 * Collects what the process writes to standard error, from construction until the first Text()
 * call. That call restores the descriptor, reads the file back and keeps the decoded text for
 * later calls.
 */
#include "tests/support/DebugCapture.h"

#include "base/linux/Utf8.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

// DebugOutput writes to standard error: point descriptor 2 at a temporary
// file while collecting.
struct CDebugCapture::Impl {
    std::FILE* pFile = nullptr;
    int fdSaved = -1;
    std::wstring strText;
    bool bDone = false;
};

CDebugCapture::CDebugCapture() : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->pFile = std::tmpfile();
    if (m_pImpl->pFile == nullptr) {
        throw std::runtime_error("tmpfile");
    }
    // Text buffered earlier must still go to the old target.
    std::fflush(stderr);
    m_pImpl->fdSaved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(m_pImpl->pFile), STDERR_FILENO);
}

CDebugCapture::~CDebugCapture()
{
    // Puts standard error back if the test never asked for the text.
    Text();
}

std::wstring CDebugCapture::Text()
{
    Impl& impl = *m_pImpl;
    if (!impl.bDone) {
        // The restore and the close below must happen only once.
        impl.bDone = true;
        std::fflush(stderr);
        ::dup2(impl.fdSaved, STDERR_FILENO);
        ::close(impl.fdSaved);
        std::string strBytes;
        // Both descriptors share one file offset, which the writes left at the end.
        std::rewind(impl.pFile);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, impl.pFile)) > 0) {
            strBytes.append(buffer, n);
        }
        std::fclose(impl.pFile);
        impl.strText = WidenUtf8(strBytes);
    }
    return impl.strText;
}

#pragma once
// What the message about a refused pick says, the same on every platform:
// why (naming the file, or the path's length and the limit, or the file's
// size) and what the user can do.

#include <string>

#include "app/AppPlatform.h"

struct SRefusalText {
    std::wstring strText;
    std::wstring strAdvice;
};
SRefusalText RefusalText(EPickRefusal eWhy, const std::wstring& strPath);

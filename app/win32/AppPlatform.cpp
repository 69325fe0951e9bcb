#include "app/AppPlatform.h"

#include <windows.h>

std::uint16_t GetUserUiLanguage()
{
    return GetUserDefaultUILanguage();
}

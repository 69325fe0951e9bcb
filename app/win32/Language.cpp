/*
 * Asks Windows for the user's interface language, as a full LANGID.
 */
#include "app/Language.h"

#include <windows.h>

std::uint16_t GetUserUiLanguage()
{
    return GetUserDefaultUILanguage();
}

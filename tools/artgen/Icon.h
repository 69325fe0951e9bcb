#pragma once
// The application icon: <dir>/<size>.png for 256, 48, 32, 24 and 16 pixels
// and <dir>/quelt.ico holding all five at 32 bits per pixel.

#include <string>

void RenderIcon(const std::string& dir);

#pragma once
// The pictures of a language block and the contact sheets.

#include <string>

#include "TextTable.h"

// Writes <out>/<block in hex>/<id>.png for every picture of the block.
void RenderBlock(const TextTable& table, const Language& lang, const std::string& outDir);

// One review sheet from the demo's walkthrough pictures of the language
// (<walk dir>/<code>/<scenario>/NN-<screen>.png): every screen and pop-up
// once, at the window's size, as the program drew it, and the button faces.
void RenderContactSheet(const Language& lang, const std::string& walkDir, const std::string& imagesDir,
                        const std::string& outPath);

#pragma once
// The pictures of a language block and the contact sheets.

#include <string>

#include "TextTable.h"

// Writes <out>/<block in hex>/<id>.png for every picture of the block.
void RenderBlock(const TextTable& table, const Language& lang, const std::string& outDir);

// One review sheet per language: every picture as the user sees it (overlays
// over their backgrounds, buttons in their places). Reads <imagesDir>.
void RenderContactSheet(const Language& lang, const std::string& imagesDir, const std::string& outPath);

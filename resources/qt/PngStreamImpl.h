#pragma once
// CPngStream over the bytes of an embedded Qt resource.

#include <QByteArray>

#include <cstddef>

#include "resources/PngStream.h"

struct CPngStream::Impl {
    QByteArray m_bytes;  // the whole file
};

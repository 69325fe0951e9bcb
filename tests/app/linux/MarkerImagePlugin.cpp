// A planted image format plugin for PNG, the format of every picture the
// program shows: Qt prefers a plugin to its own PNG reader. It marks that it
// was loaded and reads nothing, so Qt's own reader takes over.

#include <QImageIOPlugin>

#include "tests/app/linux/MarkerPlugin.h"

namespace {
const bool s_bMarked = MarkLoaded(&s_bMarked);
}

class CMarkerImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "MarkerImagePlugin.json")
public:
    Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
    QImageIOHandler* create(QIODevice*, const QByteArray& = QByteArray()) const override { return nullptr; }
};

#include "MarkerImagePlugin.moc"

// A planted generic plugin, which Qt loads while the application object is
// made (here named by QT_QPA_GENERIC_PLUGINS): it stands for every plugin
// Qt loads before the program's own code runs again, such as the platform
// theme the desktop names. It marks that it was loaded and makes nothing.

#include <QGenericPlugin>

#include "tests/app/linux/MarkerPlugin.h"

namespace {
const bool s_bMarked = MarkLoaded(&s_bMarked);
}

class CMarkerGenericPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "MarkerGenericPlugin.json")
public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "MarkerGenericPlugin.moc"

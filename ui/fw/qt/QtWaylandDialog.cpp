#include "ui/fw/qt/QtWaylandDialog.h"

#include <QGuiApplication>
#include <QObject>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The two requests and one event of gtk_shell1 and gtk_surface1 (version
// 1) that this needs, as on the wire: a modal gtk_surface1 is what GNOME's
// compositor places as a dialog. Qt speaks neither.
constexpr std::uint32_t GET_GTK_SURFACE = 0;
constexpr std::uint32_t SET_MODAL = 1;

const wl_interface* const g_arrNoTypes[] = {nullptr};
const wl_message g_arrSurfaceRequests[] = {
    {"set_dbus_properties", "?s?s?s?s?s?s", const_cast<const wl_interface**>(g_arrNoTypes)},
    {"set_modal", "", const_cast<const wl_interface**>(g_arrNoTypes)},
};
const wl_message g_arrSurfaceEvents[] = {
    {"configure", "a", const_cast<const wl_interface**>(g_arrNoTypes)},
};
const wl_interface g_gtkSurface = {"gtk_surface1", 1, 2, g_arrSurfaceRequests, 1, g_arrSurfaceEvents};
const wl_interface* const g_arrGetSurfaceTypes[] = {&g_gtkSurface, &wl_surface_interface};
const wl_message g_arrShellRequests[] = {
    {"get_gtk_surface", "no", const_cast<const wl_interface**>(g_arrGetSurfaceTypes)},
};
const wl_message g_arrShellEvents[] = {
    {"capabilities", "u", const_cast<const wl_interface**>(g_arrNoTypes)},
};
const wl_interface g_gtkShell = {"gtk_shell1", 1, 1, g_arrShellRequests, 1, g_arrShellEvents};

// Qt's connection to the compositor, with the gtk_shell1 bound on a
// queue of this file's own (its events are never wanted), or none.
class CGtkShell {
public:
    static CGtkShell& Get()
    {
        static CGtkShell s_shell;
        return s_shell;
    }
    wl_display* Display() const { return m_pDisplay; }
    wl_proxy* Shell() const { return m_pShell; }

    CGtkShell(const CGtkShell&) = delete;
    CGtkShell& operator=(const CGtkShell&) = delete;

private:
    CGtkShell()
    {
        QPlatformNativeInterface* pNative = QGuiApplication::platformNativeInterface();
        m_pDisplay =
            pNative != nullptr
                ? static_cast<wl_display*>(pNative->nativeResourceForIntegration(QByteArrayLiteral("wl_display")))
                : nullptr;
        if (m_pDisplay == nullptr)
            return;
        m_pQueue = wl_display_create_queue(m_pDisplay);
        auto* pWrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(m_pDisplay));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(pWrapper), m_pQueue);
        wl_registry* pRegistry = wl_display_get_registry(pWrapper);
        wl_proxy_wrapper_destroy(pWrapper);
        static const wl_registry_listener s_listener = {
            [](void* pData, wl_registry* pReg, std::uint32_t nName, const char* pszInterface, std::uint32_t) {
                auto* pThis = static_cast<CGtkShell*>(pData);
                if (pThis->m_pShell == nullptr && std::strcmp(pszInterface, g_gtkShell.name) == 0)
                    pThis->m_pShell = static_cast<wl_proxy*>(wl_registry_bind(pReg, nName, &g_gtkShell, 1));
            },
            [](void*, wl_registry*, std::uint32_t) {},
        };
        wl_registry_add_listener(pRegistry, &s_listener, this);
        wl_display_roundtrip_queue(m_pDisplay, m_pQueue);
        wl_registry_destroy(pRegistry);
    }
    // Lives to the process's end, past the connection: nothing is freed.
    ~CGtkShell() = default;

    wl_display* m_pDisplay = nullptr;
    wl_event_queue* m_pQueue = nullptr;
    wl_proxy* m_pShell = nullptr;
};

// A window's gtk_surface1, for the one wl_surface it was made for (Qt
// makes a new wl_surface each time a window is shown again). A second
// gtk_surface1 for one wl_surface is a protocol error that ends the
// program, so a surface is marked once, by its address.
class CGtkSurface : public QObject {
public:
    CGtkSurface(QWindow* pWindow, void* pSurface, wl_proxy* pGtkSurface)
        : QObject(pWindow), m_pSurface(pSurface), m_pGtkSurface(pGtkSurface)
    {
    }
    ~CGtkSurface() override { wl_proxy_destroy(m_pGtkSurface); }
    CGtkSurface(const CGtkSurface&) = delete;
    CGtkSurface& operator=(const CGtkSurface&) = delete;
    void* m_pSurface;

private:
    wl_proxy* m_pGtkSurface;
};

}  // namespace

void QtMarkModalDialog(QWindow* pWindow)
{
    if (pWindow == nullptr || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    const CGtkShell& shell = CGtkShell::Get();
    if (shell.Shell() == nullptr) {
        static bool s_bTold = false;
        if (!std::exchange(s_bTold, true))
            std::fprintf(stderr, "quelt: this Wayland compositor is not told that the pop-ups are dialogs "
                                 "(no gtk_shell1); it places them by its own rules\n");
        return;
    }
    void* pSurface =
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow(QByteArrayLiteral("surface"), pWindow);
    if (pSurface == nullptr)
        return;
    auto* pOld = pWindow->findChild<CGtkSurface*>(QString(), Qt::FindDirectChildrenOnly);
    if (pOld != nullptr && pOld->m_pSurface == pSurface)
        return;
    delete pOld;
    auto* pShell = shell.Shell();
    wl_proxy* pGtkSurface = wl_proxy_marshal_flags(pShell, GET_GTK_SURFACE, &g_gtkSurface, wl_proxy_get_version(pShell),
                                                   0, nullptr, pSurface);
    if (pGtkSurface == nullptr)
        return;
    wl_proxy_marshal_flags(pGtkSurface, SET_MODAL, nullptr, wl_proxy_get_version(pGtkSurface), 0);
    new CGtkSurface(pWindow, pSurface, pGtkSurface);
    wl_display_flush(shell.Display());
}

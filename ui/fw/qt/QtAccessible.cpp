// The Qt backend's accessibility: names and descriptions are the widgets'
// own; the progress indicator is a child widget with an interface of its
// own, since the bar is painted by the dialog.

#include "ui/fw/qt/QtAccessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

// Paints nothing and lets clicks through: only a reader sees it.
class CProgressWidget final : public QWidget {
public:
    explicit CProgressWidget(QWidget* pParent) : QWidget(pParent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // Kept within 0 to 100 by QtSetAccessibleProgress; the accessible interface reads it afresh at
    // each query and holds no copy.
    int m_nPercent = 0;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// Gives the progress widget the progress bar role and a value interface, so a reader can ask for
// the number and its range.
class CAccessibleProgress final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CAccessibleProgress(CProgressWidget* pWidget) : QAccessibleWidget(pWidget, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType eType) override
    {
        // The cast matters: the value interface is the second base, so its address differs from
        // that of this, and the caller takes the void pointer as exactly that type.
        if (eType == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(eType);
    }
    QString text(QAccessible::Text eText) const override
    {
        // The value as text, such as 42%, beside the plain number from currentValue.
        if (eText == QAccessible::Value)
            return QString::number(Percent()) + QLatin1Char('%');
        return QAccessibleWidget::text(eText);
    }
    QVariant currentValue() const override { return Percent(); }
    // Read-only: a value set by an accessibility client is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The cast holds because the constructor takes nothing but a CProgressWidget.
    int Percent() const { return static_cast<const CProgressWidget*>(widget())->m_nPercent; }
};

// Paints nothing, takes no input: a status for a reader only.
class CStatusWidget final : public QWidget {
public:
    explicit CStatusWidget(QWidget* pParent) : QWidget(pParent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// Chooses the interface by the object's C++ type. Null leaves the object to Qt's other factories,
// which is how the push buttons keep their standard interface.
QAccessibleInterface* Factory(const QString&, QObject* pObject)
{
    if (auto* pProgress = dynamic_cast<CProgressWidget*>(pObject))
        return new CAccessibleProgress(pProgress);
    if (auto* pStatus = dynamic_cast<CStatusWidget*>(pObject))
        return new QAccessibleWidget(pStatus, QAccessible::Notification);
    // The framework's windows are plain top-level widgets.
    auto* pWidget = qobject_cast<QWidget*>(pObject);
    // Compares the meta-object exactly, so a window class with a meta-object of its own, such as
    // QMessageBox, keeps Qt's interface for it.
    if (pWidget != nullptr && pWidget->isWindow() && pWidget->metaObject() == &QWidget::staticMetaObject)
        return new QAccessibleWidget(pWidget, QAccessible::Dialog);
    return nullptr;
}

// Not findChild: without a meta-object of its own the class would match
// any widget.
template <class T>
T* FindChildOf(QWidget* pDialog)
{
    for (QObject* pChild : pDialog->children())
        if (auto* p = dynamic_cast<T*>(pChild))
            return p;
    return nullptr;
}

}  // namespace

void QtInstallAccessibleFactory()
{
    // The static's initializer runs once, so repeated calls do not install the factory again.
    static const bool s_bInstalled = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)s_bInstalled;
}

void QtSetAccessibleText(QWidget* pWidget, const std::wstring& strName, const std::wstring& strDescription)
{
    if (pWidget == nullptr)
        return;
    const QString strNewName = QString::fromStdWString(strName);
    const QString strNewDescription = QString::fromStdWString(strDescription);
    // Equal text is not set again, so a repeated call announces no change.
    if (pWidget->accessibleName() != strNewName)
        pWidget->setAccessibleName(strNewName);
    if (pWidget->accessibleDescription() != strNewDescription)
        pWidget->setAccessibleDescription(strNewDescription);
}

void QtSetAccessibleProgress(QWidget* pDialog, const QRect& rc, int nPercent)
{
    if (pDialog == nullptr)
        return;
    CProgressWidget* pProgress = FindChildOf<CProgressWidget>(pDialog);
    if (nPercent < 0) {
        // Deleting the child also takes it out of the dialog's children; with none there, deleting
        // null does nothing.
        delete pProgress;
        return;
    }
    if (pProgress == nullptr) {
        // Comes before the widget exists: Qt caches the interface it first makes for an object, so
        // a later factory would not be asked.
        QtInstallAccessibleFactory();
        pProgress = new CProgressWidget(pDialog);
        // A child added to a dialog that is already visible stays hidden until it is shown.
        pProgress->show();
    }
    // Set before the early return below, so a moved or resized bar is followed even when the
    // percentage stays the same.
    pProgress->setGeometry(rc);
    // 130 becomes 100. A new widget starts at 0, so a first call with 0 sends no event.
    const int nValue = std::clamp(nPercent, 0, 100);
    if (pProgress->m_nPercent == nValue)
        return;
    // Stored before the event goes out, since a reader may answer it by asking for the current
    // value.
    pProgress->m_nPercent = nValue;
    QAccessibleValueChangeEvent event(pProgress, nValue);
    QAccessible::updateAccessibility(&event);
}

void QtAnnounceStatus(QWidget* pDialog, const std::wstring& strText)
{
    if (pDialog == nullptr)
        return;
    CStatusWidget* pStatus = FindChildOf<CStatusWidget>(pDialog);
    if (strText.empty()) {
        delete pStatus;
        return;
    }
    // A later status reuses this child, so a dialog has at most one and a new text replaces the
    // old.
    if (pStatus == nullptr) {
        QtInstallAccessibleFactory();
        pStatus = new CStatusWidget(pDialog);
    }
    // Hidden, renamed, shown: the reader hears the showing of a
    // notification, not a rename.
    pStatus->hide();
    pStatus->setAccessibleName(QString::fromStdWString(strText));
    pStatus->show();
}

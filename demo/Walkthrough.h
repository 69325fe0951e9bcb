#pragma once
// The demo's walkthrough: presses through every screen by itself, the way
// a user would (Enter on a screen or pop-up, a key on the title), and saves
// a picture of each screen and pop-up the first time it shows.

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>

#include "ui/fw/FwDefs.h"

class CMainDlg;

class CWalkthrough : public QObject {
public:
    CWalkthrough(CMainDlg& dlg, const QString& strFolder);

    const QStringList& Saved() const noexcept { return m_listSaved; }
    bool Stuck() const noexcept { return m_bStuck; }

private:
    void Tick();
    QString ScreenName(FW_HWND hTop) const;
    void Press(FW_HWND hTop, int nKey);

    CMainDlg& m_dlg;
    QDir m_dir;
    QTimer m_timer;
    QString m_strShown;    // the screen of the last tick
    int m_nStableTicks = 0;
    int m_nGeneration = 0;  // counts screen changes
    bool m_bActed = false;  // pressed since the screen appeared
    std::map<QString, int> m_mapVisits;
    QStringList m_listSaved;
    int m_nTicks = 0;
    bool m_bStuck = false;
};

// Screen names, as the pictures are named.
QString StepScreenName(int nStep);
QString PopupScreenName(unsigned nFrameId);

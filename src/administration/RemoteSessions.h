#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class RemoteSession;

// The list of the open tablet sessions, beside the clinician's other windows
// (never modal): the examinee, how far each parent has come, whether a device
// is connected, the time left, and a button that ends the session. A
// double-click shows the session's own window (its link, QR code and PIN).
class RemoteSessionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteSessionsPanel(QWidget *parent = nullptr);

    // Reads the sessions again from the server.
    void refresh();
    // An answer of the examinee's device could not be stored.
    void showFailure(const QString &code, const QString &why);

    enum Column { ExamineeColumn, FatherColumn, MotherColumn, DeviceColumn, TimeColumn, EndColumn, Columns };
    QTableWidget *SessionsTable = nullptr;
    QLabel *PanelNotice = nullptr;   // no session open, or an answer not stored
    QPushButton *CmdPanelClose = nullptr;

private:
    QTimer *m_clock = nullptr;
};

// The program's tablet sessions, outside any window: they run while the
// clinician works on with other examinees and windows, until each ends by
// itself, is ended from its window or the panel, or the program ends.
class RemoteSessions : public QObject
{
    Q_OBJECT
public:
    static RemoteSessions &instance();

    // Starts the examinee's session (or brings its window forward when it is
    // open) and shows its window and the panel. Null after telling the user,
    // over owner, why no session could start.
    RemoteSession *start(QWidget *owner, const QString &code);
    // The examinee's session window, when it is shown.
    RemoteSession *window(const QString &code) const;
    // Shows the panel (made at the first call).
    RemoteSessionsPanel *showPanel();
    RemoteSessionsPanel *panel() const { return m_panel; }
    // How many items each parent has answered, as last known (-1: not read).
    int answered(const QString &code, bool father) const;

private:
    RemoteSessions();
    RemoteSession *showWindow(const QString &code);

    QHash<QString, QPointer<RemoteSession>> m_windows;
    QHash<QString, QPair<int, int>> m_answered;
    QPointer<RemoteSessionsPanel> m_panel;
};

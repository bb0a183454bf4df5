#include "administration/RemoteSessions.h"

#include "administration/RemoteSession.h"
#include "core/AnswerRecords.h"
#include "core/Digits.h"
#include "remote/RemoteServer.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int ItemCount = 72;

QString countText(int answered)
{
    if (answered < 0)
        return QStringLiteral("—");
    return Digits::persian(answered) + QStringLiteral(" از ") + Digits::persian(ItemCount);
}

QString timeLeftText(const QDateTime &expires)
{
    const qint64 seconds = QDateTime::currentDateTimeUtc().secsTo(expires);
    const qint64 minutes = (std::max<qint64>(0, seconds) + 59) / 60;
    return Digits::persian(int(minutes)) + QStringLiteral(" دقيقه");
}

} // namespace

RemoteSessionsPanel::RemoteSessionsPanel(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("RemoteSessionsPanel"));
    setWindowTitle(QStringLiteral("جلسه هاي تبلت"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(captionFont());
    resize(Twips::px(10200), Twips::px(5200));

    SessionsTable = new QTableWidget(0, Columns, this);
    SessionsTable->setObjectName(QStringLiteral("SessionsTable"));
    SessionsTable->setHorizontalHeaderLabels({QStringLiteral("آزمودني"), QStringLiteral("پدر"), QStringLiteral("مادر"),
                                              QStringLiteral("دستگاه"), QStringLiteral("زمان باقي مانده"), QString()});
    SessionsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SessionsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    SessionsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    SessionsTable->verticalHeader()->hide();
    SessionsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    SessionsTable->setFont(captionFont(11, false));
    AccessibleNames::name(SessionsTable, QStringLiteral("جلسه هاي باز"));
    connect(SessionsTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem *item = SessionsTable->item(row, ExamineeColumn))
            RemoteSessions::instance().start(this, item->data(Qt::UserRole).toString());
    });

    PanelNotice = new QLabel(this);
    PanelNotice->setObjectName(QStringLiteral("PanelNotice"));
    PanelNotice->setTextFormat(Qt::PlainText);
    PanelNotice->setWordWrap(true);

    // Closing the panel ends nothing: the sessions run on.
    CmdPanelClose = captionButton(this, "CmdPanelClose", QStringLiteral("بستن"));
    CmdPanelClose->setMinimumHeight(Twips::px(555));
    connect(CmdPanelClose, &QPushButton::clicked, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SessionsTable);
    layout->addWidget(PanelNotice);
    layout->addWidget(CmdPanelClose, 0, Qt::AlignLeft);

    // The time left goes down by itself.
    m_clock = new QTimer(this);
    m_clock->setInterval(15000);
    connect(m_clock, &QTimer::timeout, this, &RemoteSessionsPanel::refresh);
    m_clock->start();

    RemoteServer &server = RemoteServer::instance();
    connect(&server, &RemoteServer::progress, this, &RemoteSessionsPanel::refresh);
    connect(&server, &RemoteServer::signedIn, this, &RemoteSessionsPanel::refresh);
    connect(&server, &RemoteServer::sessionEnded, this, &RemoteSessionsPanel::refresh);
    connect(&server, &RemoteServer::storeFailed, this, &RemoteSessionsPanel::showFailure);
    QString themeError;
    Theme::applyCurrent(this, &themeError); // a panel without its theme still works
    refresh();
}

void RemoteSessionsPanel::refresh()
{
    const QList<RemoteSessionInfo> sessions = RemoteServer::instance().sessions();
    SessionsTable->setRowCount(int(sessions.size()));
    for (int row = 0; row < sessions.size(); ++row) {
        const RemoteSessionInfo &s = sessions.at(row);
        const auto set = [&](int column, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(Qt::UserRole, s.code);
            SessionsTable->setItem(row, column, item);
        };
        set(ExamineeColumn, s.firstName + QStringLiteral(" (كد ") + QChar(0x2066) + s.code + QChar(0x2069)
                                + QStringLiteral(")"));
        set(FatherColumn, countText(RemoteSessions::instance().answered(s.code, true)));
        set(MotherColumn, countText(RemoteSessions::instance().answered(s.code, false)));
        set(DeviceColumn, s.connected ? QStringLiteral("وصل است") : QStringLiteral("هنوز وصل نشده"));
        set(TimeColumn, timeLeftText(s.expires));
        auto *end = captionButton(nullptr, "CmdPanelEnd", QStringLiteral("پايان جلسه"));
        const QString code = s.code;
        connect(end, &QPushButton::clicked, this, [code] {
            RemoteServer::instance().endSession(code);
            if (RemoteSession *window = RemoteSessions::instance().window(code))
                window->setEnded(remoteEndedText(RemoteServer::Ended));
        });
        SessionsTable->setCellWidget(row, EndColumn, end);
    }
    if (sessions.isEmpty())
        PanelNotice->setText(QStringLiteral("جلسه بازي نيست. جلسه را از فهرست آزمودني ها يا پنجره آزمون آغاز كنيد."));
    else if (PanelNotice->property("failure").toString().isEmpty())
        PanelNotice->clear();
}

void RemoteSessionsPanel::showFailure(const QString &code, const QString &why)
{
    const QString text = QStringLiteral("پاسخ آزمودني كد %1 روي دستگاه ذخيره نشد: %2").arg(code, why);
    PanelNotice->setProperty("failure", text);
    PanelNotice->setText(text);
}

RemoteSessions::RemoteSessions()
{
    RemoteServer &server = RemoteServer::instance();
    connect(&server, &RemoteServer::progress, this, [this](const QString &code, int father, int mother) {
        m_answered.insert(code, {father, mother});
        if (RemoteSession *w = window(code))
            w->setProgress(father, mother);
    });
    connect(&server, &RemoteServer::signedIn, this, [this](const QString &code) {
        if (RemoteSession *w = window(code))
            w->setConnected();
    });
    connect(&server, &RemoteServer::storeFailed, this, [this](const QString &code, const QString &why) {
        if (RemoteSession *w = window(code))
            w->setFailure(why);
        // The clinician hears of it even with no window of the session shown.
        if (!window(code))
            showPanel()->showFailure(code, why);
    });
    connect(&server, &RemoteServer::sessionEnded, this, [this](const QString &code, int reason) {
        if (RemoteSession *w = window(code); w && w->isRunning())
            w->setEnded(remoteEndedText(reason));
    });
}

RemoteSessions &RemoteSessions::instance()
{
    static RemoteSessions *sessions = new RemoteSessions; // lives as long as the program
    return *sessions;
}

RemoteSession *RemoteSessions::window(const QString &code) const
{
    return m_windows.value(code).data();
}

int RemoteSessions::answered(const QString &code, bool father) const
{
    const auto it = m_answered.constFind(code);
    if (it == m_answered.constEnd())
        return -1;
    return father ? it->first : it->second;
}

RemoteSession *RemoteSessions::start(QWidget *owner, const QString &code)
{
    RemoteServer &server = RemoteServer::instance();
    RemoteSessionInfo info;
    QString error;
    if (!server.openSession(code, &info, &error)) {
        prompts().message(owner, QStringLiteral("جلسه پاسخ روي تبلت باز نشد.\n") + error, QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
        return nullptr;
    }
    // What was answered before (at the clinic's computer, or in an earlier
    // session) until the page reports.
    RemoteSession *shown = window(code);
    const bool fresh = !shown || !shown->isRunning();
    if (fresh) {
        AnswerRecords::Answers answers;
        if (AnswerRecords::read(code, &answers, &error))
            m_answered.insert(code, {answers.answered(AnswerRecords::Parent::Father),
                                     answers.answered(AnswerRecords::Parent::Mother)});
    }
    if (fresh) {
        if (shown)
            shown->close();
        shown = new RemoteSession;
        shown->setAttribute(Qt::WA_DeleteOnClose);
        QString themeError;
        shown->load(&themeError); // a window without its theme still works
        shown->setInfo(info);
        connect(shown, &RemoteSession::endRequested, this, [shown, code] {
            RemoteServer::instance().endSession(code);
            shown->setEnded(remoteEndedText(RemoteServer::Ended));
        });
        m_windows.insert(code, shown);
    }
    if (m_answered.contains(code))
        shown->setProgress(m_answered.value(code).first, m_answered.value(code).second);
    showPanel()->refresh();
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

RemoteSessionsPanel *RemoteSessions::showPanel()
{
    if (!m_panel)
        m_panel = new RemoteSessionsPanel;
    m_panel->refresh();
    m_panel->show();
    return m_panel;
}

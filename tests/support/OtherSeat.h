#pragma once

#include "support/TestServer.h"

#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <memory>

// Another seat of the clinic on the test server: a connection of its own, on
// a thread, that registers an examinee under a code inside an open
// transaction (invisible to this seat's checks) and commits it half a second
// later, while this seat's own insert of the code waits on it.
class OtherSeat
{
public:
    // Returns once the other seat holds the code.
    void holdCode(const QString &database, const QString &code)
    {
        m_thread.reset(QThread::create([this, database, code] {
            const QString name = QStringLiteral("other_seat");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                db.setHostName(TestServer::host());
                db.setPort(TestServer::port());
                db.setUserName(TestServer::user());
                db.setDatabaseName(database);
                db.setConnectOptions(QStringLiteral("sslmode=disable"));
                QSqlQuery q(db);
                if (!db.open() || !db.transaction()
                    || !q.prepare(QStringLiteral("INSERT INTO ide (code, fname) VALUES (?, 'other seat')"))
                    || (q.addBindValue(code), !q.exec()))
                    m_error = db.lastError().text() + q.lastError().text();
                m_holding.release();
                QThread::msleep(500);
                if (m_error.isEmpty() && !db.commit())
                    m_error = db.lastError().text();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }));
        m_thread->start();
        m_holding.acquire();
    }
    // Waits for the other seat's commit; false when it did not end in time.
    bool finish() { return m_thread->wait(10000); }
    // What went wrong on the other seat, "" when its registration was stored.
    QString error() const { return m_error; }

private:
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_holding;
    QString m_error;
};

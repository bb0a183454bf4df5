#include "support/TestServer.h"

#include "core/DatabaseSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestServer {

namespace {

const char *const SystemUser = "velora-pgtest";
const char *const SuperUser = "velora";

struct Server
{
    QTemporaryDir *folder = nullptr;
    QProcess *postgres = nullptr;
    int port = 0;
    bool started = false;
    bool tried = false;
    QString problem;
    bool maySkip = false;
    int databases = 0;
    QStringList settings;
};

Server &server()
{
    static Server s;
    return s;
}

QString binary(const QString &name)
{
    // Debian keeps the server programs out of PATH, one folder per version.
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : found) {
        const QString path = versions.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(name);
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Runs as the unprivileged user (when root) and dies with the test program.
void prepareChild(QProcess &process, bool dropRoot, uid_t uid, gid_t gid)
{
    process.setChildProcessModifier([dropRoot, uid, gid] {
        if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
    });
}

void stop()
{
    Server &s = server();
    if (s.postgres) {
        if (s.postgres->state() != QProcess::NotRunning) {
            ::kill(pid_t(s.postgres->processId()), SIGINT); // fast shutdown: clients are cut off
            if (!s.postgres->waitForFinished(15000)) {
                s.postgres->kill();
                s.postgres->waitForFinished(5000);
            }
        }
        delete s.postgres;
        s.postgres = nullptr;
    }
    delete s.folder; // removes the server's files
    s.folder = nullptr;
    s.started = false;
}

bool adminQuery(const QString &sql, QString *why)
{
    const QString name = QStringLiteral("testserver_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host());
        db.setPort(port());
        db.setUserName(user());
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setConnectOptions(QStringLiteral("sslmode=disable;connect_timeout=5"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && why)
                *why = q.lastError().text();
        } else if (why) {
            *why = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool startServer(Server &s)
{
    const bool root = ::geteuid() == 0;
    const QString initdb = binary(QStringLiteral("initdb"));
    const QString postgres = binary(QStringLiteral("postgres"));
    if (initdb.isEmpty() || postgres.isEmpty()) {
        s.problem = QStringLiteral("initdb/postgres not installed (Debian package postgresql)");
        s.maySkip = !root;
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        s.problem = QStringLiteral("Qt's QPSQL driver is missing (Debian package libqt6sql6-psql)");
        return false;
    }
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (root) {
        const passwd *account = ::getpwnam(SystemUser);
        if (!account) {
            s.problem = QStringLiteral("system user %1 is missing (./velora.sh test creates it)")
                            .arg(QLatin1String(SystemUser));
            return false;
        }
        uid = account->pw_uid;
        gid = account->pw_gid;
    }
    s.folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/velora-pg-XXXXXX"));
    if (!s.folder->isValid() || (root && ::chown(QFile::encodeName(s.folder->path()).constData(), uid, gid) != 0)) {
        s.problem = QStringLiteral("temporary folder for the server not made");
        return false;
    }
    const QString data = s.folder->filePath(QStringLiteral("data"));

    QProcess init;
    prepareChild(init, root, uid, gid);
    init.setWorkingDirectory(s.folder->path());
    init.setProcessChannelMode(QProcess::MergedChannels);
    // Trust is enough for a server that only this test program can reach:
    // 127.0.0.1, a port of the moment, no socket file.
    init.start(initdb, {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(SuperUser),
                        QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                        QStringLiteral("--locale=C"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
    if (!init.waitForFinished(120000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0) {
        s.problem = QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(init.readAll());
        return false;
    }

    s.port = freePort();
    s.postgres = new QProcess;
    prepareChild(*s.postgres, root, uid, gid);
    s.postgres->setWorkingDirectory(s.folder->path());
    s.postgres->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-D"), data, QStringLiteral("-p"), QString::number(s.port),
                          QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
                          QStringLiteral("-c"), QStringLiteral("unix_socket_directories="),
                          QStringLiteral("-c"), QStringLiteral("fsync=off"),
                          QStringLiteral("-c"), QStringLiteral("max_connections=40")};
    for (const QString &setting : std::as_const(s.settings))
        arguments << QStringLiteral("-c") << setting; // a later setting wins
    s.postgres->start(postgres, arguments);
    qAddPostRoutine(stop);
    QElapsedTimer waited;
    waited.start();
    QString why;
    while (waited.elapsed() < 30000) {
        if (s.postgres->state() == QProcess::NotRunning) {
            s.problem = QStringLiteral("postgres ended: ") + QString::fromLocal8Bit(s.postgres->readAll());
            return false;
        }
        if (adminQuery(QStringLiteral("SELECT 1"), &why))
            return true;
        s.postgres->waitForReadyRead(100);
    }
    s.problem = QStringLiteral("postgres did not answer within 30 s: ") + why + QLatin1Char(' ')
                + QString::fromLocal8Bit(s.postgres->readAll());
    return false;
}

} // namespace

bool wanted()
{
    return qEnvironmentVariable("VELORA_TEST_ENGINE") == QLatin1String("postgresql");
}

bool start(QString *why, bool *maySkip)
{
    Server &s = server();
    if (!s.tried) {
        s.tried = true;
        s.started = startServer(s);
        if (!s.started)
            stop();
    }
    if (why)
        *why = s.problem;
    if (maySkip)
        *maySkip = s.maySkip;
    return s.started;
}

void setSettings(const QStringList &settings)
{
    server().settings = settings;
}

QString dataFolder()
{
    const Server &s = server();
    return s.started && s.folder ? s.folder->filePath(QStringLiteral("data")) : QString();
}

QString host() { return QStringLiteral("127.0.0.1"); }
int port() { return server().port; }
QString user() { return QLatin1String(SuperUser); }

QString createDatabase(QString *why)
{
    if (!start(why, nullptr))
        return QString();
    const QString name = QStringLiteral("velora_%1_%2").arg(QCoreApplication::applicationPid()).arg(++server().databases);
    return adminQuery(QStringLiteral("CREATE DATABASE %1").arg(name), why) ? name : QString();
}

void chooseUnreachableServer(const QString &iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Database"));
    ini.setValue(QStringLiteral("Engine"), QStringLiteral("postgresql"));
    ini.setValue(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Port"), 1);
    ini.setValue(QStringLiteral("Name"), QStringLiteral("velora"));
    ini.setValue(QStringLiteral("User"), QStringLiteral("room1"));
    ini.setValue(QStringLiteral("SslMode"), QStringLiteral("disable"));
    ini.endGroup();
    ini.sync();
    DatabaseSettings::reread();
}

} // namespace TestServer

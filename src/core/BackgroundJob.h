#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Long work (a backup, a restore, an export) run off the GUI thread, so the
// window that started it keeps painting and answering without ever running
// events from inside the work.
//
// The work runs on a thread of this job's own (QtConcurrent on a pool of one
// thread, watched by a QFutureWatcher): a backup that takes minutes does not
// hold one of the few threads of the global pool that other short reads
// queue on. It is handed a Control through which it reports progress and
// learns that it is to stop; the window hears of both by signals and gets
// the work's result on its own thread once the work has ended.
//
// The work must not touch what belongs to the GUI thread: widgets, and the
// database's shared connections (Database::acquire and everything built on
// it). A work that reads the database opens a connection of its own on its
// thread and removes it there before it returns.
//
// A job that is destroyed while its work runs asks the work to stop and waits
// for it: nothing the work captured goes away under it.
class BackgroundJob : public QObject
{
    Q_OBJECT
public:
    // The work's side: called from the worker thread only.
    class Control
    {
    public:
        // How far the work has come (bytes, rows: the work's own unit). A
        // total of 0 means the length is not known. Reaches the window as
        // progress(), at most every few milliseconds however often it is
        // called (so a last call may not be shown: finished() follows).
        void setProgress(qint64 done, qint64 total);
        // True once cancel() was called: the work should stop as soon as it
        // can, leaving nothing behind (partial files removed, the database
        // untouched).
        bool isCancelled() const { return m_job->m_cancelled.load(); }
        // setProgress, then whether to go on: the shape Backup::Between and
        // the exports' progress callbacks take.
        bool report(qint64 done, qint64 total)
        {
            setProgress(done, total);
            return !isCancelled();
        }

    private:
        friend class BackgroundJob;
        explicit Control(BackgroundJob *job) : m_job(job) {}
        BackgroundJob *m_job;
        QElapsedTimer m_sinceReport;
    };

    // Whether this is the GUI thread (the application's; true when there is
    // no application): the one thread that may use widgets and the
    // database's shared connections.
    static bool onGuiThread();

    explicit BackgroundJob(QObject *parent = nullptr);
    ~BackgroundJob() override;

    // Runs work on the job's thread; done is called on this object's thread
    // with work's result when it has returned (cancelled or not: the work
    // says in its result what it did). False, and nothing run, while an
    // earlier work still runs.
    template <typename Result>
    bool start(std::function<Result(Control &)> work, std::function<void(const Result &)> done)
    {
        auto result = std::make_shared<std::optional<Result>>();
        return startWork([work, result](Control &control) { result->emplace(work(control)); },
                         [done, result] {
                             if (*result && done)
                                 done(**result);
                         });
    }

    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_cancelled.load(); }

    // Blocks until the work has returned (its done callback not yet run: that
    // comes by the event loop). For a window that must not go while its work
    // runs, and for the command line and tests that have no window.
    void waitForFinished();

public slots:
    // Asks the running work to stop; it ends (and finished() comes) as soon
    // as it next looks. Nothing when no work runs.
    void cancel();

signals:
    // On this object's thread.
    void progress(qint64 done, qint64 total);
    // After the done callback of start() has run.
    void finished();

private:
    bool startWork(std::function<void(Control &)> work, std::function<void()> done);
    void onFinished();

    QThreadPool m_pool;
    QFutureWatcher<void> m_watcher;
    std::function<void()> m_done;
    std::atomic<bool> m_cancelled{false};
    bool m_running = false;
};

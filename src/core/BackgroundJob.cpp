#include "core/BackgroundJob.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A window's bar needs no more than a screen shows; a backup calls in once
// per chunk, a quarter of a million times a gigabyte.
constexpr qint64 ReportEveryMs = 15;

} // namespace

void BackgroundJob::Control::setProgress(qint64 done, qint64 total)
{
    if (m_sinceReport.isValid() && m_sinceReport.elapsed() < ReportEveryMs)
        return;
    m_sinceReport.start();
    // Queued to the job's thread; a job destroyed meanwhile drops the call
    // with its other posted events.
    BackgroundJob *job = m_job;
    QMetaObject::invokeMethod(
        job, [job, done, total] { emit job->progress(done, total); }, Qt::QueuedConnection);
}

bool BackgroundJob::onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

BackgroundJob::BackgroundJob(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    // A database connection made on the worker belongs to its thread; the
    // thread is kept between jobs only briefly.
    m_pool.setExpiryTimeout(1000);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &BackgroundJob::onFinished);
}

BackgroundJob::~BackgroundJob()
{
    // The work may hold references into whoever owns this job.
    m_watcher.disconnect(this);
    cancel();
    waitForFinished();
}

bool BackgroundJob::startWork(std::function<void(Control &)> work, std::function<void()> done)
{
    if (m_running)
        return false;
    m_running = true;
    m_cancelled = false;
    m_done = std::move(done);
    m_watcher.setFuture(QtConcurrent::run(&m_pool, [this, work = std::move(work)] {
        Control control(this);
        work(control);
    }));
    return true;
}

void BackgroundJob::waitForFinished()
{
    // The pool waits for its thread; the future alone could be taken over
    // and run on this thread instead.
    m_pool.waitForDone();
}

void BackgroundJob::cancel()
{
    if (m_running)
        m_cancelled = true;
}

void BackgroundJob::onFinished()
{
    m_running = false;
    const std::function<void()> done = std::exchange(m_done, {});
    if (done)
        done();
    emit finished();
}

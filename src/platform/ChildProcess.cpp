#include "platform/ChildProcess.h"

#include <QProcess>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
#include <io.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#endif

namespace ChildProcess {

#ifdef Q_OS_WIN

namespace {

// One job for every child of this program, closed by the system when the
// program ends however it ends; closing it kills what is still in it.
HANDLE programJob()
{
    static const HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

HANDLE inheritable(int fd)
{
    if (fd < 0)
        return nullptr;
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), ::GetCurrentProcess(),
                      &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

const char *const OutputProperty = "velora-child-output";
const char *const InputProperty = "velora-child-input";

} // namespace

void prepare(QProcess &process, int output, int input)
{
    if (input >= 0) {
        // The child reads from the start; the handle shares its position.
        LARGE_INTEGER start {};
        ::SetFilePointerEx(reinterpret_cast<HANDLE>(::_get_osfhandle(input)), start, nullptr, FILE_BEGIN);
    }
    HANDLE out = inheritable(output);
    HANDLE in = inheritable(input);
    process.setProperty(OutputProperty, QVariant::fromValue(reinterpret_cast<quintptr>(out)));
    process.setProperty(InputProperty, QVariant::fromValue(reinterpret_cast<quintptr>(in)));
    process.setCreateProcessArgumentsModifier([out, in](QProcess::CreateProcessArguments *arguments) {
        if (!out && !in)
            return;
        arguments->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        if (out)
            arguments->startupInfo->hStdOutput = out;
        if (in)
            arguments->startupInfo->hStdInput = in;
        arguments->inheritHandles = TRUE;
    });
}

void started(QProcess &process)
{
    const HANDLE job = programJob();
    const HANDLE child = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (job && child)
        ::AssignProcessToJobObject(job, child);
    if (child)
        ::CloseHandle(child);
}

void finished(QProcess &process)
{
    for (const char *name : {OutputProperty, InputProperty}) {
        const auto handle = reinterpret_cast<HANDLE>(process.property(name).value<quintptr>());
        if (handle)
            ::CloseHandle(handle);
        process.setProperty(name, QVariant());
    }
}

#else

void prepare(QProcess &process, int output, int input)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, output, input] {
#ifdef Q_OS_LINUX
        // The client program ends with this one: a killed backup leaves no
        // pg_dump writing on, to a file nobody will rename.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#endif
        // Qt has set the standard channels up by now.
        if (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0)
            ::_exit(126);
        if (input >= 0 && (::dup2(input, STDIN_FILENO) < 0 || ::lseek(STDIN_FILENO, 0, SEEK_SET) != 0))
            ::_exit(126);
    });
}

void started(QProcess &)
{
}

void finished(QProcess &)
{
}

#endif

} // namespace ChildProcess

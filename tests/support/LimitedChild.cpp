/*
 * Forks, lowers the file size limit in the child alone, runs body there and sends its text back
 * through a pipe. The parent reads to the end of the pipe, then checks how the child ended.
 */
#include "support/LimitedChild.h"

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

QString RunWithFileSizeLimit(qint64 limit, const std::function<QString()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("child: no pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("child: no fork");
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{rlim_t(limit), rlim_t(limit)};
        QByteArray answer = ::setrlimit(RLIMIT_FSIZE, &rl) == 0 ? body().toUtf8() : QByteArray("child: no limit");
        for (qsizetype done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.constData() + done, size_t(answer.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // Read before waiting: a child whose answer is larger than the pipe's buffer blocks in write
    // until someone reads, so waitpid first could hang both.
    QByteArray answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The number reported is the raw wait status: on Linux exit code 1 shows as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child: ended with status %1").arg(status);
    return QString::fromUtf8(answer);
}

// record_args: a stand-in for a launcher that is not ours (pkexec, xdg-open)
// in tests. It appends its arguments (without its own name) to the file
// named by VARNOK_RECORD_FILE and then does what VARNOK_RECORD_ACTION says:
//   run (the default)  as pkexec does once authorised: marks every
//                      descriptor above 2 close-on-exec and execs its first
//                      argument with the rest as that program's arguments
//                      (exit code 127 when that fails);
//   exit:<n>           exits with code n without starting anything (pkexec:
//                      126 the authorisation was dismissed, 127 refused);
//   record             only records and exits with 0 (an opener such as xdg-open).
//
// Wiring: the program is built as build/tests/record_args (the folder that
// ctest names in VARNOK_TEST_BIN); a test program that uses it adds
//   add_dependencies(<test program> record_args)
// to its CMakeLists.txt and reads the calls with ReadRecordedCalls
// (support/RecordedCalls.h), whose RecordArgsProgram() gives its path.
// Elevation goes through it when the installation setting "PkexecPath"
// names it (and, for a test running as the superuser,
// ElevationOptionsRef().directWhenSuperuser is false).
//
// Record format: per call the number of arguments, then each argument,
// every item followed by a NUL byte, written with one append.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void record(int argc, char **argv)
{
    const char *file = std::getenv("VARNOK_RECORD_FILE");
    if (!file || !*file)
        return;
    std::string entry = std::to_string(argc - 1);
    entry.push_back('\0');
    for (int i = 1; i < argc; ++i) {
        entry += argv[i];
        entry.push_back('\0');
    }
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()))
        std::perror("record_args: cannot record");
    if (fd >= 0)
        ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    record(argc, argv);
    const char *actionVar = std::getenv("VARNOK_RECORD_ACTION");
    const std::string action = actionVar ? actionVar : "run";
    if (action.rfind("exit:", 0) == 0)
        return std::atoi(action.c_str() + 5);
    if (action == "record")
        return 0;
    if (argc < 2)
        return 127;
    for (int fd = 3; fd < 1024; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "record_args: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}

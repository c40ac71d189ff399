/*
 * Holds the benchmark command table and the entry point. Each command file's static initializer
 * adds a name, a usage text and a function. main dispatches on the first argument, passes the
 * remaining arguments to that command and returns its exit code. A missing or unknown command
 * prints every registered usage and exits with 2.
 */
#include "bench_registry.h"

#include "media/media_io_hooks.h"

#include <QApplication>
#include <QTextStream>
#include <map>

namespace {
struct Entry {
    QString usage;
    BenchCommand command;
};
// A function-local static, so registrations made from other files' static initializers always find
// a built map, whatever order the files initialize in.
std::map<QString, Entry>& commands()
{
    static std::map<QString, Entry> table;
    return table;
}
} // namespace

bool registerBenchCommand(const char* name, const char* usage, BenchCommand command)
{
    // Registering the same name a second time replaces the earlier entry.
    commands()[QString::fromLatin1(name)] = Entry{QString::fromLatin1(usage), std::move(command)};
    return true;
}

int main(int argc, char** argv)
{
    // Widget benchmarks need a widget application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installMediaIOHooks();
    QStringList args = QCoreApplication::arguments().mid(1);
    const auto found = args.isEmpty() ? commands().end() : commands().find(args.first());
    if (found == commands().end()) {
        QTextStream err(stderr);
        err << "usage: morvanta-bench COMMAND ARGS\n";
        for (const auto& [name, entry] : commands())
            err << "  " << name << ' ' << entry.usage << '\n';
        return 2;
    }
    args.removeFirst();
    return found->second.command(args);
}

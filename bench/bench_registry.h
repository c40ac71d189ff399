#pragma once

#include <QStringList>
#include <functional>

// Each benchmark file registers one command of morvanta-bench:
//   static const bool registered = registerBenchCommand("decode", "FILE", &runDecode);
// A command prints one JSON line on stdout and returns the process exit code.
using BenchCommand = std::function<int(const QStringList& args)>;

bool registerBenchCommand(const char* name, const char* usage, BenchCommand command);

#pragma once

class QProcess;

// A client program this one runs (pg_dump, pg_restore) as both systems
// allow: its standard output written straight into a file already open
// here, its standard input read from one from the start, and its end tied
// to this program's, so that a killed backup leaves nothing writing on.
namespace ChildProcess {

// Before start(): output and input are descriptors (-1: none).
void prepare(QProcess &process, int output, int input);
// Right after a successful start().
void started(QProcess &process);
// After the child ended (or failed to start): what prepare() opened goes.
void finished(QProcess &process);

} // namespace ChildProcess

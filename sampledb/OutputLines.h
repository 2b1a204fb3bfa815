#pragma once
// The lines the sample database writes to standard output, through a sink
// that tests (or a host that wants them elsewhere) can replace.
typedef void (*OutputLineSink)(const char* line);

// Null restores standard output.
void setOutputLineSink(OutputLineSink sink);
// Hands the line (without its line feed) to the sink; standard output gets
// it with a line feed.
void writeOutputLine(const char* line);

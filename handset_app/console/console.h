// The console: command lines on standard input, answers on standard
// output. The platform's trace, dump and syslogd commands are built in;
// other modules add theirs by name.
#pragma once

#include <string>
#include <vector>

// A command gets the words after its name (quotes removed).
using ConsoleHandler = void (*)(const std::vector<std::string>& args);

// Adds a command, or replaces the one of the same name. False for an empty
// name, a name with blanks or quotes, or a null handler.
bool console_AddCommand(const char* name, ConsoleHandler handler);

// Runs one command line; an unknown command is named in the answer.
void console_Execute(const std::string& line);

// Reads command lines from `fd` and runs each until the end of the input
// or console_Stop. Lines longer than 511 characters are refused.
void console_Run(int fd);

// The program's console: starts the reader thread when standard input is
// a terminal or a pipe (else nothing). The end of the input ends the
// thread quietly.
void console_Start();
// Wakes the reader and waits for its end (also after an end of input).
void console_Stop();

// The console: command lines on standard input, answers on standard
// output, and a registry of commands that the modules fill with theirs.
// The program offers the registered commands in libmerrow's debug shell
// too (mCMD_PlatformInit).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A command gets the words after its name (quotes removed).
using ConsoleHandler = void (*)(const std::vector<std::string>& args);

// The same command as a text function of the debug shell: it gets the
// texts typed after the command word.
using ConsoleTextEntry = long (*)(int argc, const char* const argv[]);

// One command of a module: its console handler and its debug-shell entry
// (null: console only).
struct ConsoleCommand {
  const char* name;
  ConsoleHandler handler;
  ConsoleTextEntry shell_entry;
  int shell_arguments;  // -1: any number
};

// The debug shell's entry of a console handler: the texts typed after the
// command word become its words.
template <ConsoleHandler kHandler>
long ConsoleShellEntry(int argc, const char* const argv[]) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  kHandler(args);
  return 0;
}
#define CONSOLE_COMMAND(name, handler, shell_arguments) \
  ConsoleCommand { name, handler, ConsoleShellEntry<handler>, shell_arguments }

namespace console {
// What a command says, on standard output at once.
void Say(const std::string& text);
// Appends printf-style text (a piece of up to 159 characters) to *out.
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace console

// Adds a command, or replaces the one of the same name. False for an empty
// name, a name with blanks or quotes, or a null handler.
bool console_AddCommand(const char* name, ConsoleHandler handler);
// Adds a module's commands, each replacing one of the same name. False if
// one of them is refused (the others are added).
bool console_AddCommands(const ConsoleCommand* commands, size_t count);

// The commands registered so far that have a debug-shell entry.
struct ConsoleShellCommand {
  std::string name;
  ConsoleTextEntry entry;
  int arguments;
};
std::vector<ConsoleShellCommand> console_ShellCommands();
// Hands the commands that have a debug-shell entry to `offer`: those
// registered so far at once, and from then on each new name as it is
// registered (the modules' processes register theirs at their start, while
// the shell may already serve). A later call replaces the offer; null
// stops it.
using ConsoleShellOffer = void (*)(const ConsoleShellCommand& command);
void console_OfferShellCommands(ConsoleShellOffer offer);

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

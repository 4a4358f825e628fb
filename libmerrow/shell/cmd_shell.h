// The debug shell: modules register functions and variables by name; one
// session at a time reads command lines, calls a function with up to seven
// arguments and prints its result, or prints or sets a variable.
//
// Transports: "unix" (the stream socket /data/debug of the root folder,
// in a private folder, for the handset's own user only, no login),
// "console" (standard input), and "tcp" and "udp" (loopback only, off
// unless their settings enable them, login first).
#pragma once

extern "C" {

enum {
  eCMD_MaxSymbol = 1024,  // rows of the command table
  eCMD_NameSize = 64,     // 62 characters are kept
  eCMD_MaxArgs = 8,
  eCMD_ArgSize = 64,
  eCMD_LineSize = 512,
  eCMD_MaxUsers = 4,
  eCMD_UserField = 20,  // ids and passwords: 19 characters
  eCMD_PromptSize = 128,
};

// Row kinds, and the widths of variables.
enum { eCMD_Variable = 0, eCMD_Function = 1, eCMD_TextFunction = 2 };
enum { eCMD_Char = 0, eCMD_Short = 1, eCMD_Long = 2 };

// Functions get seven integer arguments (a quoted argument passes the
// address of its text).
typedef long (*mCMD_Function)(long, long, long, long, long, long, long);
// Text functions get the texts typed after the command word, quoted or
// not (argc of them, at most 7); the texts live until the call returns.
typedef long (*mCMD_TextFunction)(int argc, const char* const argv[]);
typedef void (*mCMD_SessionEnd)(void);
// The program's lookup of a word the table does not hold.
typedef int (*mCMD_Lookup)(const char* word);

// Empties the table, the accounts and the arguments; prompt "Command> ".
int mCMD_Init(void);
// Appends a row; -1 when 1024 rows are used. `argument`: a function's
// argument count (-1 any), a variable's width.
int mCMD_AddCommand(const char* name, void* target, int kind, int argument, int level_mask);
// mCMD_AddCommand with level mask 1.
int mCMD_Add(const char* name, void* target, int kind, int argument);
// Fills the first free account; nothing for a missing argument or when
// the four are used.
int mCMD_AddUser(const char* id, const char* password, int level);
int mCMD_PromptSet(const char* text);
// Installs the lookup of unknown words (null: none), kept across mCMD_Init.
void mCMD_SetLookup(mCMD_Lookup lookup);
int mCMD_PromptShow(const char* text);

// Opens a transport; -1 on failure, an unknown or a disabled transport.
int mCMD_Open(const char* transport, int port);
// 1 when logged in, 0 after three failed tries or when the session ends.
int mCMD_Login(void);
// Reads and parses one line: the row to run, -1 nothing to run, -2 the
// session ends.
int mCMD_CommandGet(int* argc, char argv[eCMD_MaxArgs][eCMD_ArgSize], int quoted[eCMD_MaxArgs],
                    int echo);
// 0, or -1 when the session's level does not allow the row.
int mCMD_CommandRun(int row, int argc, char argv[eCMD_MaxArgs][eCMD_ArgSize],
                    int quoted[eCMD_MaxArgs]);
int mCMD_Help(void);
// Splits a line into at most 8 arguments of 63 characters; all 8 slots
// are cleared first. The number of arguments.
int mCMD_GetArgs(const char* line, char argv[eCMD_MaxArgs][eCMD_ArgSize],
                 int quoted[eCMD_MaxArgs]);
// Up to `max_digits` hexadecimal digits (lower-case letters are turned to
// upper case in place); 0, or -1 at the first other character.
int mCMD_Str2Hex(unsigned long* value, char* text, int max_digits);
int mCMD_Str2Dec(long* value, const char* text);
// "0x" and up to 8 hexadecimal digits, or a decimal number.
long atoh(const char* text);

// The session loop; returns only after mCMD_Stop.
int mCMD_Task(const char* transport, int port, mCMD_SessionEnd on_end);
// Asks the session loop to end and wakes its waits.
void mCMD_Stop(void);
void mCMD_SigPipe(int signo);
int mCMD_CheckSigPipe(void);
// Bytes of session output dropped because the client did not read them in
// time, over every session. The session shows each gap with its count.
unsigned long mCMD_OutputDropped(void);

// Settings of the shell: "dadmin_password" and "list_password" (the
// accounts' passwords), "tcp_transport" and "udp_transport" ("1" enables).
// 0, or -1 for an unknown key or a value too long.
int mCMD_SetSetting(const char* key, const char* value);
// Copies the value into out (size bytes); 0, or -1.
int mCMD_GetSetting(const char* key, char* out, int size);

// The stream server of the "unix" transport: one connection of the
// handset's own user on `path`; the connection, or -1 (no path), -2 (an old
// file stays), -3 (socket), -4 (bind), -5 (listen), -6 (accept or stop).
int mUNX_Open2(const char* path);

}  // extern "C"

// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system under the engine: standard input (console or pipe, bytes
// waiting), the clock, physical memory, the arguments and file names in UTF-8, files
// read at start-up, appended, or new with their sync, and the console's interrupt. One
// file per system implements it (platform_posix.cpp, platform_windows.cpp,
// platform_web.cpp), with the POSIX file calls in files_posix.cpp for the POSIX and web
// builds alike; the build takes the ones for its target, and nothing else in the program
// includes a header that only one system has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform {

// Descriptors 0, 1 and 2 open, on the null device where one is missing, so that no file
// the program opens later takes the place of a standard stream (a log that became the
// standard output would receive the whole dialogue). Called first thing.
void openStandardDescriptors();

// Sets standard input to pass its bytes through unchanged. On Windows a text-mode
// descriptor would end the input at the first Ctrl-Z; line ends are handled by the
// input reader alike on every system.
void prepareStandardInput();

// One read of up to `capacity` bytes from standard input: the count read, 0 at end of
// input, -1 after an error a retry may get past (an interrupted call).
long readInput(char* buffer, size_t capacity);

// What standard input is, asked once; see input.cpp for when.
bool inputIsConsole();

// A console no longer reports window-size and mouse events, and the events already
// waiting in it are dropped.
void quietConsole();

// Bytes waiting in the pipe (or file) on standard input, without reading them; -1 when
// the question fails, which also happens once the input has ended. Windows answers from
// a thread that reads the input ahead, since it can ask only its own pipes.
long pipeBytesWaiting();

// Input events waiting on the console; -1 when the question fails.
long consoleEventsWaiting();

// Whether standard error is a terminal (or console) that a person reads.
bool errorIsTerminal();

// A new file at `path` opened for binary writing, or null (errno set) when it cannot be
// made or already exists.
std::FILE* createNewFile(const char* path);

// The program's arguments in UTF-8. On Windows they are taken again from the wide
// command line, since the narrow one has lost every character outside the code page;
// elsewhere they stay as given. The new strings last for the rest of the run.
void utf8Arguments(int& argc, char**& argv);

// `path`, a UTF-8 name, opened with `mode` as fopen opens a file; Windows opens it by
// its wide name.
std::FILE* openFile(const char* path, const char* mode);

// `path`, a UTF-8 name, as the file system library takes it.
std::filesystem::path filePath(const std::string& path);

// How an attempt to open a file that is read whole at start-up went.
enum class ReadOpen { Opened, Missing, NotRegular, TooLarge };

// `path` opened for binary reading when it is a regular file of at most `maxBytes`
// bytes, else null with the reason in `status`. A named pipe or a device there is
// never waited on, so a start-up cannot hang on one.
std::FILE* openRegularFile(const char* path, long long maxBytes, ReadOpen& status);

// `path` opened for appending, made when missing; -1 when it cannot be.
intptr_t openAppendFile(const char* path);
// Adds `text` at the end of the file in one system call, so that what two programs
// sharing the file write never breaks the other's lines. LF is written as the system's
// text files end their lines (CR LF on Windows).
void appendText(intptr_t file, const char* text, size_t size);
void closeAppendFile(intptr_t file);

// Written data of `f` reaches the disk before the call returns; false on failure.
bool syncFile(std::FILE* f);

// The interrupt a GUI or the console's Ctrl-C sends no longer ends the program.
void ignoreInterrupt();

// The machine's physical memory in bytes; 0 when the system does not tell.
long long physicalMemoryBytes();

// This process's id, and whether the process with an id still runs (a book build names
// its temporary file after itself and clears those of builds that have ended).
unsigned long long processId();
bool processRuns(unsigned long long id);

// Whether this user may write the file at `path`; errno tells why not.
bool mayWrite(const char* path);
// Runs `work(index, context)` for index 0..count-1, each in its own copy of this process
// (forked on POSIX, so that each has the program's global state to itself), and waits
// for them all; true when every copy returned 0. A single worker runs in this process. Windows and the web build fork nothing:
// there index 0 runs alone in this process and `count` is set to 1.
bool runWorkers(int& count, int (*work)(int index, void* context), void* context);
// The number of processors, at least 1.
int processorCount();

}  // namespace platform

// Milliseconds on a monotonic clock, counted from the program's start.
double nowMs();

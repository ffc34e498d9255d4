// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shell script that re-encodes videos that cannot be joined tag by tag, concatenates the results and
// re-encodes them into one MPEG file. It runs on its own, detached; it deletes its intermediates and itself.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

struct ReencodeJob {
    std::vector<std::string> sources;  // each is re-encoded to source + ".mpg"
    std::string finalFile;             // the re-encoded concatenation
    std::string scriptPath;            // the script, which deletes itself last
    std::string workingFolder;         // where the concatenation all.mpg lies
    std::string ffmpeg;                // the program that re-encodes
    std::string ownFolder;             // a folder of the job's own that the script removes last; empty: none
};

// Whether the sources are the user's files, which stay where they are, or this process's working files, which move
// into the job's folder because this process's working folder goes when it ends while the script runs on.
enum class ReencodeSources { kKept, kMovedIn };

// A job with the usual names in a private folder of its own in TEMP (see MakeDetachedWorkFolder): the script
// tivokflvtmp.sh and all.mpg in it, ffmpeg from FfmpegProgram. Throws FileError when the folder cannot be made or a
// source cannot be moved into it.
ReencodeJob DefaultReencodeJob(std::vector<std::string> sources, std::string finalFile,
                               ReencodeSources kind = ReencodeSources::kKept);

// The executable folder's ffmpeg when it is there and executable, else "ffmpeg" (looked up in PATH when run).
std::string FfmpegProgram();

// The text as one shell word: single-quoted, each embedded single quote written as '\''.
std::string ShellQuote(std::string_view text);

// The script: one re-encoding line per source, the concatenation into all.mpg, the final re-encoding, the
// deletion of the intermediates, the deletion of the script, and of the job's own folder when it has one.
std::string ReencodeScriptText(const ReencodeJob& job);

// Writes the script (executable by its owner). Throws FileError when it cannot be written.
void WriteReencodeScript(const ReencodeJob& job);

// Starts the script without waiting for it: in a terminal window when x-terminal-emulator exists and a display is
// there, else in the background with its output in the script's name with ".log" in place of ".sh". The program
// is started with an argument vector, never through a command line. False when it could not be started.
bool StartReencodeScript(const std::string& scriptPath);

// Writes the job's script and starts it; throws FileError when it cannot be written, false when not started.
bool WriteAndStartReencodeScript(const ReencodeJob& job);

// What starts scripts. Tests put their own in place (a started script runs ffmpeg and deletes itself); an empty
// function restores the real start. Returns the one it replaces.
using ScriptStarter = std::function<bool(const std::string& scriptPath)>;
ScriptStarter ReplaceScriptStarter(ScriptStarter starter);

}  // namespace quorbel

#pragma once

// lumora-db print DB ALBUMID --layout small|medium|large|full FILE.pdf: the album's pages as
// the album window prints them, written to a PDF file. Pages need fonts, so the verb runs its
// own QGuiApplication (on the offscreen platform: no display is needed); main() hands it the
// command line before it makes an application of its own.

namespace lumora_db {

// Whether the command line names the print verb.
bool isPrintVerb(int argc, char **argv);
// The whole verb, start-up included; the exit status (0, 1 failure, 2 usage).
int runPrintVerb(int argc, char **argv);

} // namespace lumora_db

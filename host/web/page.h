// The page's side of the host: the few JavaScript calls the program's host makes into the
// page (page.js), and back. Everything here runs on the page's one thread.
#pragma once

#include <cstdint>
#include <string>

namespace host::web::page {

// Milliseconds of the page's clock (performance.now).
double Now();
// Pixels of the screen (width x height): the area at (x, y) of areaWidth x areaHeight, RGBA;
// the page scales them to its place.
void Present(const uint8_t* rgba, int width, int height, int x, int y, int areaWidth,
             int areaHeight);
// The text cursor over the screen, blinking by itself so that the program need not wake for
// it: shown in the first half of each cycle of `cycleSeconds`, counted from the page's clock
// at `originMs`; the box at (x, y) of the screen's pixels, width x height, in the colour
// red + 256 * green + 65536 * blue.
void ShowCursor(int x, int y, int width, int height, uint32_t colour, double originMs,
                double cycleSeconds);
void HideCursor();
// The text screen's 25 rows (UTF-8, one a line) for readers and tests; in graphics mode the
// rows are empty and `graphics` says why.
void ShowText(const std::string& rows, bool graphics);
void Tone(int frequencyHz, double seconds);
// Gives the browser the thread for up to `seconds` (0: only long enough to paint and take
// events); input from the page ends the rest early. The program's stack is kept meanwhile.
// `forInput`: the program is waiting for a key or the mouse (not only for time to pass).
void Rest(double seconds, bool forInput);
// Input arrived: ends a rest at once.
void Wake();
// Shows the key help (its lines, one a line) over the screen, or hides it.
void ShowHelp(bool shown, const std::string& text);
void ToggleFullScreen();
// Fills `root` with the game folder the user chose and returns true, or returns false when
// the run is to use the built-in demo folder. Waits for the browser.
bool FillDrive(const std::string& root);
// Puts the files the user added on the page into `root` (they go into every run).
void AddedFiles(const std::string& root);
// The program finished with a file of the drive (closed it after writing, copied or deleted
// it): the page writes it back into the user's folder when it has one, and waits for that.
void FileChanged(const std::string& path);
// How a re-list the page asked for went (WebHost::RequestRelist): whether the program read
// its folder again.
void Relisted(bool done);
// The run has ended; `changed` lists the files that differ from the start, one a line.
void Ended(int status, const std::string& changed);
// Whether the page answers this run's screens itself (a run no one sees, in virtual time).
bool AnswersScreens();
// The page's answer to the screen (its rows, one a line, or none in the graphics mode): the
// names of the keys to give the program, one a line. Throws std::runtime_error when the page
// has none.
std::string Answer(const std::string& rows, bool graphics);

}  // namespace host::web::page

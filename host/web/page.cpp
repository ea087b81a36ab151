// The JavaScript side of the page calls (Module.page is page.js's object for this run).
#include "host/web/page.h"

#include <emscripten.h>

#include <cstdlib>
#include <stdexcept>

// clang-format off
EM_JS(double, korvan_now, (), { return performance.now(); });
EM_JS(void, korvan_present,
      (const uint8_t* rgba, int width, int height, int x, int y, int areaWidth, int areaHeight), {
  Module.page.present(HEAPU8.subarray(rgba, rgba + areaWidth * areaHeight * 4), width, height,
                      x, y, areaWidth, areaHeight);
});
EM_JS(void, korvan_show_cursor,
      (int x, int y, int width, int height, uint32_t colour, double originMs, double cycleSeconds), {
  Module.page.showCursor({x, y, width, height, colour, originMs, cycleSeconds});
});
EM_JS(void, korvan_hide_cursor, (), { Module.page.showCursor(null); });
EM_JS(void, korvan_show_text, (const char* rows, int graphics), {
  Module.page.showText(UTF8ToString(rows), graphics !== 0);
});
EM_JS(void, korvan_tone, (int frequencyHz, double seconds), {
  Module.page.tone(frequencyHz, seconds);
});
EM_ASYNC_JS(void, korvan_rest, (double seconds, int forInput), {
  await Module.page.rest(seconds, forInput !== 0);
});
EM_JS(void, korvan_wake, (), { Module.page.wake(); });
EM_JS(void, korvan_show_help, (int shown, const char* text), {
  Module.page.showHelp(shown !== 0, UTF8ToString(text));
});
EM_JS(void, korvan_toggle_full_screen, (), { Module.page.toggleFullScreen(); });
EM_ASYNC_JS(int, korvan_fill_drive, (const char* root), {
  return (await Module.page.fillDrive(UTF8ToString(root))) ? 1 : 0;
});
EM_JS(void, korvan_added_files, (const char* root), { Module.page.addedFiles(UTF8ToString(root)); });
EM_ASYNC_JS(void, korvan_file_changed, (const char* path), {
  await Module.page.fileChanged(UTF8ToString(path));
});
EM_JS(void, korvan_relisted, (int done), { Module.page.relisted(done !== 0); });
EM_JS(void, korvan_ended, (int status, const char* changed), {
  Module.page.ended(status, UTF8ToString(changed));
});
EM_JS(int, korvan_answers_screens, (), { return Module.page.answer ? 1 : 0; });
// An answer that fails is null, and ends the run: an exception left to pass through the
// program would skip its cleanups.
EM_JS(char*, korvan_answer, (const char* rows, int graphics), {
  let keys;
  try {
    keys = Module.page.answer(UTF8ToString(rows), graphics !== 0).join('\n');
  } catch (e) {
    console.warn('korvan: the page could not answer: ' + (e.message || e));
    return 0;
  }
  const size = lengthBytesUTF8(keys) + 1;
  const out = _malloc(size);
  if (out) stringToUTF8(keys, out, size);
  return out;
});
// clang-format on

namespace host::web::page {

double Now() {
  return korvan_now();
}
void Present(const uint8_t* rgba, int width, int height, int x, int y, int areaWidth,
             int areaHeight) {
  korvan_present(rgba, width, height, x, y, areaWidth, areaHeight);
}
void ShowCursor(int x, int y, int width, int height, uint32_t colour, double originMs,
                double cycleSeconds) {
  korvan_show_cursor(x, y, width, height, colour, originMs, cycleSeconds);
}
void HideCursor() {
  korvan_hide_cursor();
}
void ShowText(const std::string& rows, bool graphics) {
  korvan_show_text(rows.c_str(), graphics ? 1 : 0);
}
void Tone(int frequencyHz, double seconds) {
  korvan_tone(frequencyHz, seconds);
}
void Rest(double seconds, bool forInput) {
  korvan_rest(seconds, forInput ? 1 : 0);
}
void Wake() {
  korvan_wake();
}
void ShowHelp(bool shown, const std::string& text) {
  korvan_show_help(shown ? 1 : 0, text.c_str());
}
void ToggleFullScreen() {
  korvan_toggle_full_screen();
}
bool FillDrive(const std::string& root) {
  return korvan_fill_drive(root.c_str()) != 0;
}
void AddedFiles(const std::string& root) {
  korvan_added_files(root.c_str());
}
void FileChanged(const std::string& path) {
  korvan_file_changed(path.c_str());
}
void Relisted(bool done) {
  korvan_relisted(done ? 1 : 0);
}
void Ended(int status, const std::string& changed) {
  korvan_ended(status, changed.c_str());
}
bool AnswersScreens() {
  return korvan_answers_screens() != 0;
}
std::string Answer(const std::string& rows, bool graphics) {
  char* keys = korvan_answer(rows.c_str(), graphics ? 1 : 0);
  if (keys == nullptr) throw std::runtime_error("the page gave no answer to the screen");
  std::string out = keys;
  std::free(keys);
  return out;
}

}  // namespace host::web::page

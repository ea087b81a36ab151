// korvan show: pilot portraits read back from their character files, in the terminal through
// chafa or as a PNG contact sheet.
#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

#include "host/bridge/picture_files.h"
#include "host/commands/commands.h"
#include "host/commands/regular_file.h"
#include "host/scripts/png.h"

namespace host {
namespace {

// A portrait in the terminal: 36 x 14 cells of two by two blocks, about its shape in cells
// twice as high as wide.
constexpr int kCellsWide = 36, kCellsHigh = 14;

// The start of a regular file, as far as a picture can reach (a pilot file is a few kilobytes).
std::optional<std::string> ReadStart(const std::string& path, std::string& problem) {
  constexpr size_t kMost = 1 << 20;
  FilePtr file = OpenRegularFile(path, problem);
  if (!file) return std::nullopt;
  std::string bytes(kMost, '\0');
  bytes.resize(std::fread(bytes.data(), 1, kMost, file.get()));
  return bytes;
}

// The portrait in RGB, each pixel `scale` times, transparent pixels on the checkerboard.
std::vector<uint8_t> PortraitRgb(const Portrait& p, const GameColours& game, int scale) {
  const int w = kPortraitWidth * scale, h = kPortraitHeight * scale;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int row = y / scale, column = x / scale;
      const auto colour =
          PixelColour(p.pixels[static_cast<size_t>(row)][static_cast<size_t>(column)], game);
      const auto& c = colour ? *colour : ((row + column) % 2 == 0 ? kCheckerLight : kCheckerDark);
      std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<ptrdiff_t>(y) * w + x) * 3);
    }
  }
  return rgb;
}

std::string Colour(int code, uint32_t rgb) {
  return "\x1b[" + std::to_string(code) + ";2;" + std::to_string(rgb >> 16 & 255) + ";" +
         std::to_string(rgb >> 8 & 255) + ";" + std::to_string(rgb & 255) + "m";
}

void AppendUtf8(std::string& out, gunichar c) {
  char bytes[6];
  const int n = g_unichar_to_utf8(c, bytes);
  out.append(bytes, static_cast<size_t>(n));
}

// The portrait as rows of coloured block symbols, each row kCellsWide cells wide.
std::vector<std::string> SymbolRows(const Portrait& p, const GameColours& game) {
  constexpr int kScale = 4;
  const std::vector<uint8_t> rgb = PortraitRgb(p, game, kScale);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, kCellsWide, kCellsHigh);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF |
                                            CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID));
  chafa_canvas_config_set_symbol_map(config, symbols);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  const int w = kPortraitWidth * kScale, h = kPortraitHeight * kScale;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), w, h, w * 3);
  std::vector<std::string> rows;
  for (int row = 0; row < kCellsHigh; ++row) {
    std::string line;
    for (int column = 0; column < kCellsWide; ++column) {
      gint fg = 0, bg = 0;
      chafa_canvas_get_colors_at(canvas, column, row, &fg, &bg);
      line += Colour(38, static_cast<uint32_t>(fg < 0 ? 0 : fg));
      line += Colour(48, static_cast<uint32_t>(bg < 0 ? 0 : bg));
      AppendUtf8(line, chafa_canvas_get_char_at(canvas, column, row));
    }
    rows.push_back(line + "\x1b[0m");
  }
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  return rows;
}

// One portrait as a kitty or sixel image, for terminals that show them.
std::string ImageOf(const Portrait& p, const GameColours& game, bool kitty) {
  constexpr int kScale = 4;
  const std::vector<uint8_t> rgb = PortraitRgb(p, game, kScale);
  std::vector<gchar*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, envp.data());
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(info, fallback);
  chafa_term_info_unref(fallback);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, kCellsWide, kCellsHigh);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config,
                                     kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
  chafa_canvas_config_set_cell_geometry(config, 8, 16);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  const int w = kPortraitWidth * kScale, h = kPortraitHeight * kScale;
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), w, h, w * 3);
  GString* printed = chafa_canvas_print(canvas, info);
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_term_info_unref(info);
  return out;
}

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && std::atoi(columns) > 0) {
    return std::atoi(columns);
  }
  return 80;
}

// The name under a portrait, cut or padded to the portrait's width.
std::string Caption(const std::string& name) {
  std::string shown =
      name.size() > static_cast<size_t>(kCellsWide) ? name.substr(0, kCellsWide - 3) + "..." : name;
  return shown + std::string(static_cast<size_t>(kCellsWide) - shown.size(), ' ');
}

void PrintToTerminal(const std::vector<std::pair<std::string, Portrait>>& portraits,
                     const GameColours& game) {
  const char* graphics = std::getenv("KORVAN_GRAPHICS");
  const std::string mode = graphics != nullptr ? graphics : "";
  if (mode == "kitty" || mode == "sixel") {
    for (const auto& [name, portrait] : portraits) {
      std::cout << ImageOf(portrait, game, mode == "kitty") << "\n" << name << "\n\n";
    }
    return;
  }
  const int across = std::max(1, (TerminalColumns() + 2) / (kCellsWide + 2));
  for (size_t first = 0; first < portraits.size(); first += static_cast<size_t>(across)) {
    const size_t last = std::min(portraits.size(), first + static_cast<size_t>(across));
    std::vector<std::vector<std::string>> rows;
    for (size_t i = first; i < last; ++i) rows.push_back(SymbolRows(portraits[i].second, game));
    for (int row = 0; row < kCellsHigh; ++row) {
      std::string line;
      for (size_t i = 0; i < rows.size(); ++i) line += (i > 0 ? "  " : "") + rows[i][row];
      std::cout << line << "\n";
    }
    std::string names;
    for (size_t i = first; i < last; ++i)
      names += (i > first ? "  " : "") + Caption(portraits[i].first);
    while (!names.empty() && names.back() == ' ') names.pop_back();
    std::cout << names << "\n\n";
  }
}

}  // namespace

int ShowCommand(const std::vector<std::string>& args) {
  const GameColours game = TheGameColours();
  std::vector<std::string> files;
  std::string png;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (optionsEnded) {  // NOLINT(bugprone-branch-clone): a file, as in the last branch
      files.push_back(args[i]);
    } else if (args[i] == "--") {
      optionsEnded = true;
    } else if (args[i] == "--png") {
      if (i + 1 >= args.size()) {
        std::cerr << "korvan show: --png needs a value\n";
        return 2;
      }
      png = args[++i];
    } else if (args[i] == "--help" || args[i] == "-h") {
      std::cout << "Usage: korvan show FILE.CHR... [--png OUT.png]\n";
      return 0;
    } else if (args[i].starts_with("--")) {
      std::cerr << "korvan show: unknown option '" << args[i] << "'\nTry 'korvan --help'.\n";
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) {
    std::cerr << "korvan show: name at least one pilot file (FILE.CHR)\nTry 'korvan --help'.\n";
    return 2;
  }
  std::vector<std::pair<std::string, Portrait>> portraits;
  std::vector<std::string> given;  // each portrait's file as the command line names it
  bool bad = false;
  for (const std::string& file : files) {
    std::string problem;
    const auto bytes = ReadStart(file, problem);
    if (!bytes) {
      std::cerr << "korvan show: " << file << ": cannot be read"
                << (problem.empty() ? std::string() : " (" + problem + ")") << "\n";
      bad = true;
      continue;
    }
    // A picture named by mistake is told as one, not as a pilot of another tournament.
    const std::span head(reinterpret_cast<const uint8_t*>(bytes->data()),
                         std::min<size_t>(bytes->size(), kPictureHead));
    if (bytes->starts_with("GIF8") || PictureFormat(head) || ForeignPicture(head)) {
      std::cerr << "korvan show: " << file
                << ": a picture, not a pilot's character file (show reads FILE.CHR)\n";
      bad = true;
      continue;
    }
    const auto portrait = ReadPortrait(*bytes, problem);
    if (!portrait) {
      std::cerr << "korvan show: " << file << ": " << problem << "\n";
      bad = true;
      continue;
    }
    if (portrait->foreign > 0) {
      std::cerr << "korvan show: " << file << ": " << portrait->foreign
                << " pixels are not game colours (bytes below " << kFirstGameColour
                << "), shown in magenta\n";
    }
    portraits.emplace_back(std::filesystem::path(file).filename().string(), *portrait);
    given.push_back(file);
  }
  // Each portrait is named by its file name, or by the path as given where pilots of one name
  // from several folders are shown together.
  std::map<std::string, int> named;
  for (const auto& [name, portrait] : portraits) ++named[name];
  for (size_t i = 0; i < portraits.size(); ++i) {
    if (named[portraits[i].first] > 1) portraits[i].first = given[i];
  }
  if (!png.empty()) {
    const Sheet sheet = ContactSheet(portraits, game);
    if (const std::string error = SavePng(png, sheet.width, sheet.height, sheet.rgb);
        !error.empty()) {
      std::cerr << "korvan show: cannot write " << png << ": " << error << "\n";
      return 1;
    }
  } else {
    PrintToTerminal(portraits, game);
  }
  return bad ? 1 : 0;
}

}  // namespace host

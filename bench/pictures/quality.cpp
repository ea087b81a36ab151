// korvan-bench-picture-quality [--out DIR]: how near the game-colour pictures come to the photo
// they are made of, against plain Floyd-Steinberg remapping onto the same 40 colours by
// ImageMagick. Each photo is fitted as the program fits it (the reference: the 320 x 200
// picture before its colours are chosen, in the mode's own 5:6 pixels); the faces also as a
// crop around the face made the size of the pilot picture's 71 x 54 frame. The reference and
// each result are blurred by a Gaussian of one pixel in linear light, as an eye at a distance
// sees a dithered picture; then CIEDE2000 is taken per pixel (mean and 95th percentile) and SSIM
// on the blurred L*. Photos come from Debian packages' sample images; those not installed are
// left out. The photos under "check" were not looked at while the dithering was tuned.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pictures/make.h"
#include "gamecolours/gamecolours.h"
#include "host/pictures/pictures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSkimage = "/usr/lib/python3/dist-packages/skimage/data/";
constexpr const char* kOpencv = "/usr/share/doc/opencv-doc/examples/data/";

struct Photo {
  const char* group;  // "tuned" or "check"
  std::string name, path;
  picturebench::Crop face;  // around the face, 71 : 54 in screen pixels; empty for no face
};

std::vector<Photo> Photos() {
  const std::string sk = kSkimage, cv = kOpencv;
  return {
      {"tuned", "astronaut", sk + "astronaut.png", {150, 20, 153, 140}},
      {"tuned",
       "hopper",
       "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg",
       {140, 110, 230, 210}},
      {"tuned",
       "portrait",
       "/usr/share/doc/opencv-doc/opencv4/html/face_swapped.jpg",
       {62, 25, 208, 190}},
      {"tuned", "cameraman", sk + "camera.png", {140, 65, 142, 130}},
      {"tuned", "cat", sk + "chelsea.png", {90, 15, 296, 270}},
      {"tuned", "baboon", cv + "baboon.jpg", {4, 30, 504, 460}},
      {"tuned", "rocket", sk + "rocket.jpg", {}},
      {"tuned", "fruits", cv + "fruits.jpg", {}},
      {"tuned", "robin", "/usr/share/doc/opencv-doc/examples/hfs/data/000.jpg", {}},
      {"tuned", "lake", "/usr/share/doc/opencv-doc/examples/hfs/data/001.jpg", {}},
      {"check", "coffee", sk + "coffee.png", {}},
      {"check", "motorcycle", sk + "motorcycle_left.png", {}},
      {"check", "fish", cv + "HappyFish.jpg", {}},
      {"check", "tree", "/usr/share/doc/opencv-doc/examples/hfs/data/002.jpg", {}},
      {"check", "footballer", cv + "messi5.jpg", {}},
      {"check", "squirrel", cv + "squirrel_cls.jpg", {}},
  };
}

// ---- Colour ----

// A 6-bit palette component as the screen shows it, 0..255.
int Eight(int six) {
  return (six * 255 + 31) / 63;
}

double Linear(double c8) {
  const double c = c8 / 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Lab {
  double l, a, b;
};

// Linear sRGB to CIELAB (D65).
Lab ToLab(const std::array<double, 3>& rgb) {
  const double x = (0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2]) / 0.95047;
  const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  const double z = (0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2]) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// CIEDE2000 with kL = kC = kH = 1.
double Ciede2000(const Lab& p, const Lab& q) {
  constexpr double kPi = 3.14159265358979323846;
  auto degrees = [](double r) { return r * 180 / kPi; };
  auto radians = [](double d) { return d * kPi / 180; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dL = q.l - p.l, dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
  const double lMean = (p.l + q.l) / 2, cpMean = (cp1 + cp2) / 2;
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) <= 180) {
      hMean /= 2;
    } else {
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                   0.32 * std::cos(radians(3 * hMean + 6)) -
                   0.20 * std::cos(radians(4 * hMean - 63));
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sL = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sC = 1 + 0.045 * cpMean, sH = 1 + 0.015 * cpMean * t;
  const double cp7 = std::pow(cpMean, 7);
  const double rT = -2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7))) *
                    std::sin(radians(60 * std::exp(-std::pow((hMean - 275) / 25, 2))));
  const double l = dL / sL, c = dC / sC, h = dH / sH;
  return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

// Pairs from the published CIEDE2000 test data (Sharma, Wu and Dalal): a wrong formula would
// mislead every figure.
bool CiedeChecks() {
  const struct {
    Lab p, q;
    double want;
  } kPairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const auto& pair : kPairs) {
    if (std::abs(Ciede2000(pair.p, pair.q) - pair.want) > 1e-4) return false;
  }
  return true;
}

// ---- Pictures as the metric sees them ----

struct Image {
  int width = 0, height = 0;
  std::vector<std::array<double, 3>> pixels;  // linear light
};

Image FromRgb8(int width, int height, const std::vector<uint8_t>& rgb, int stride) {
  Image out{width, height, {}};
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    for (int c = 0; c < 3; ++c) out.pixels[i][static_cast<size_t>(c)] = Linear(rgb[i * stride + c]);
  }
  return out;
}

std::vector<double> Kernel(double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> k(static_cast<size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    sum += k[static_cast<size_t>(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
  }
  for (double& v : k) v /= sum;
  return k;
}

// A separable Gaussian blur of a plane, the edges repeated outwards.
template <typename T>
std::vector<T> Blur(const std::vector<T>& in, int width, int height, double sigma) {
  const std::vector<double> k = Kernel(sigma);
  const int radius = static_cast<int>(k.size() / 2);
  auto at = [](int v, int most) { return std::clamp(v, 0, most - 1); };
  std::vector<T> across(in.size(), T{}), out(in.size(), T{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      T sum{};
      for (int i = -radius; i <= radius; ++i) {
        sum = sum + in[static_cast<size_t>(y * width + at(x + i, width))] *
                        k[static_cast<size_t>(i + radius)];
      }
      across[static_cast<size_t>(y * width + x)] = sum;
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      T sum{};
      for (int i = -radius; i <= radius; ++i) {
        sum = sum + across[static_cast<size_t>(at(y + i, height) * width + x)] *
                        k[static_cast<size_t>(i + radius)];
      }
      out[static_cast<size_t>(y * width + x)] = sum;
    }
  }
  return out;
}

struct Rgb {
  double v[3] = {0, 0, 0};
  Rgb operator+(const Rgb& o) const { return {{v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2]}}; }
  Rgb operator*(double f) const { return {{v[0] * f, v[1] * f, v[2] * f}}; }
};

std::vector<Lab> BlurredLab(const Image& image) {
  std::vector<Rgb> plane(image.pixels.size());
  for (size_t i = 0; i < plane.size(); ++i) {
    for (int c = 0; c < 3; ++c) plane[i].v[c] = image.pixels[i][static_cast<size_t>(c)];
  }
  const std::vector<Rgb> blurred = Blur(plane, image.width, image.height, 1.0);
  std::vector<Lab> lab(blurred.size());
  for (size_t i = 0; i < lab.size(); ++i) {
    lab[i] = ToLab({blurred[i].v[0], blurred[i].v[1], blurred[i].v[2]});
  }
  return lab;
}

// Mean SSIM of two L* planes: Gaussian windows of sigma 1.5, L* spanning 0..100.
double Ssim(const std::vector<double>& x, const std::vector<double>& y, int width, int height) {
  std::vector<double> xx(x.size()), yy(x.size()), xy(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    xx[i] = x[i] * x[i];
    yy[i] = y[i] * y[i];
    xy[i] = x[i] * y[i];
  }
  const auto mx = Blur(x, width, height, 1.5), my = Blur(y, width, height, 1.5);
  const auto sxx = Blur(xx, width, height, 1.5), syy = Blur(yy, width, height, 1.5);
  const auto sxy = Blur(xy, width, height, 1.5);
  constexpr double c1 = 1.0 * 1.0, c2 = 3.0 * 3.0;  // (0.01 * 100)^2, (0.03 * 100)^2
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double vx = sxx[i] - mx[i] * mx[i], vy = syy[i] - my[i] * my[i];
    const double cov = sxy[i] - mx[i] * my[i];
    sum += (2 * mx[i] * my[i] + c1) * (2 * cov + c2) /
           ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
  }
  return sum / static_cast<double>(x.size());
}

struct Figures {
  double mean = 0, p95 = 0, ssim = 0;
};

Figures Compare(const Image& reference, const Image& result) {
  const std::vector<Lab> r = BlurredLab(reference), s = BlurredLab(result);
  std::vector<double> errors(r.size()), rl(r.size()), sl(r.size());
  double sum = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    sum += errors[i] = Ciede2000(r[i], s[i]);
    rl[i] = r[i].l;
    sl[i] = s[i].l;
  }
  Figures f;
  f.mean = sum / static_cast<double>(errors.size());
  std::sort(errors.begin(), errors.end());
  f.p95 = errors[std::min(errors.size() - 1, errors.size() * 95 / 100)];
  f.ssim = Ssim(rl, sl, reference.width, reference.height);
  return f;
}

// ---- The two ways of choosing the colours ----

std::vector<uint8_t> Ours(const picturebench::Pixels& picture) {
  const pictures::Indexed indexed =
      pictures::Convert(picture.rgba, picture.width, picture.height, pictures::Mode::Game);
  std::vector<uint8_t> rgb;
  for (uint8_t p : indexed.pixels) {
    for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<uint8_t>(Eight(indexed.palette[p][c])));
  }
  return rgb;
}

void WritePpm(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgb) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

std::vector<uint8_t> ReadPpm(const fs::path& path, int width, int height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, most = 0;
  in >> magic >> w >> h >> most;
  in.get();
  if (magic != "P6" || w != width || h != height || most != 255) return {};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return in ? rgb : std::vector<uint8_t>{};
}

// ImageMagick's own program, not whatever a PATH may put first under its name.
std::string Magick() {
  for (const char* path :
       {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im6", "/usr/bin/convert"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> FloydSteinberg(const picturebench::Pixels& picture, const fs::path& dir) {
  std::vector<uint8_t> rgb, palette;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
               picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
  }
  int colours = 0;
  for (int k = gamecolours::kFirst; k <= 255; ++k) {
    if (!gamecolours::Usable(k)) continue;
    for (int six : {gamecolours::Red(k), gamecolours::Green(k), gamecolours::Blue(k)}) {
      palette.push_back(static_cast<uint8_t>(Eight(six)));
    }
    ++colours;
  }
  WritePpm(dir / "reference.ppm", picture.width, picture.height, rgb);
  WritePpm(dir / "palette.ppm", colours, 1, palette);
  if (!Run({Magick(), (dir / "reference.ppm").string(), "-dither", "FloydSteinberg", "-remap",
            (dir / "palette.ppm").string(), (dir / "peer.ppm").string()})) {
    return {};
  }
  return ReadPpm(dir / "peer.ppm", picture.width, picture.height);
}

struct Sums {
  double ours[3] = {0, 0, 0}, peer[3] = {0, 0, 0};
  int count = 0;
  void Add(const Figures& o, const Figures& p) {
    const double fo[3] = {o.mean, o.p95, o.ssim}, fp[3] = {p.mean, p.p95, p.ssim};
    for (int i = 0; i < 3; ++i) {
      ours[i] += fo[i];
      peer[i] += fp[i];
    }
    ++count;
  }
  void Print(const char* what) const {
    if (count == 0) return;
    std::printf("%-26s %6.2f %6.2f %6.3f   %6.2f %6.2f %6.3f\n", what, ours[0] / count,
                ours[1] / count, ours[2] / count, peer[0] / count, peer[1] / count,
                peer[2] / count);
  }
};

}  // namespace

int main(int argc, char** argv) {
  fs::path out;
  if (argc == 3 && std::strcmp(argv[1], "--out") == 0) {
    out = argv[2];
    fs::create_directories(out);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: korvan-bench-picture-quality [--out DIR]\n");
    return 2;
  }
  if (!CiedeChecks()) {
    std::fprintf(stderr, "CIEDE2000 misses its published test pairs\n");
    return 1;
  }
  if (Magick().empty()) {
    std::fprintf(stderr, "ImageMagick's convert is not installed\n");
    return 1;
  }
  char pattern[] = "/tmp/korvan-quality-XXXXXX";
  const fs::path scratch = ::mkdtemp(pattern);
  std::printf("%-26s %6s %6s %6s   %6s %6s %6s\n", "CIEDE2000 after blur", "ours", "p95", "SSIM",
              "F-S", "p95", "SSIM");
  Sums whole[2], faces;
  for (const Photo& photo : Photos()) {
    if (!fs::exists(photo.path)) {
      std::printf("%-26s (not installed: %s)\n", photo.name.c_str(), photo.path.c_str());
      continue;
    }
    const bool check = std::strcmp(photo.group, "check") == 0;
    for (const bool face : {false, true}) {
      if (face && photo.face.width == 0) continue;
      const picturebench::Pixels picture =
          face ? picturebench::FilePixels(photo.path, photo.face,
                                          {pictures::kFrameWidth, pictures::kFrameHeight})
               : picturebench::FilePixels(photo.path);
      if (picture.rgba.empty()) {
        std::fprintf(stderr, "%s: libvips could not read it\n", photo.path.c_str());
        return 1;
      }
      const std::vector<uint8_t> ours = Ours(picture), peer = FloydSteinberg(picture, scratch);
      if (peer.empty()) {
        std::fprintf(stderr, "%s: ImageMagick failed\n", photo.path.c_str());
        return 1;
      }
      const Image reference = FromRgb8(picture.width, picture.height, picture.rgba, 4);
      const Figures o = Compare(reference, FromRgb8(picture.width, picture.height, ours, 3));
      const Figures p = Compare(reference, FromRgb8(picture.width, picture.height, peer, 3));
      const std::string label = (check ? "check " : "") + photo.name + (face ? " face" : "") + " " +
                                std::to_string(picture.width) + "x" +
                                std::to_string(picture.height);
      std::printf("%-26s %6.2f %6.2f %6.3f   %6.2f %6.2f %6.3f\n", label.c_str(), o.mean, o.p95,
                  o.ssim, p.mean, p.p95, p.ssim);
      (face ? faces : whole[check ? 1 : 0]).Add(o, p);
      if (!out.empty()) {
        const std::string stem = photo.name + (face ? "-face" : "");
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
          rgb.insert(rgb.end(), {picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]});
        }
        WritePpm(out / (stem + "-reference.ppm"), picture.width, picture.height, rgb);
        WritePpm(out / (stem + "-ours.ppm"), picture.width, picture.height, ours);
        WritePpm(out / (stem + "-fs.ppm"), picture.width, picture.height, peer);
      }
    }
  }
  std::printf("\n");
  whole[0].Print("mean, whole pictures");
  faces.Print("mean, face frames");
  whole[1].Print("mean, check pictures");
  fs::remove_all(scratch);
  return 0;
}

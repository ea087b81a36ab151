// The portrait studio's core: from an upright photo and a crop of the pilot picture's shape to
// the 71 x 54 portrait in the game's colours, the GIF87a picture that hands exactly that
// portrait to the program, and the default crop around the largest face found. Plain C++ over
// the picture bridge and a packaged face detector, shared by the command line and the page.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/pictures/pictures.h"

namespace studio {

// The pilot picture: 71 x 54 pixels of the 320 x 200 mode, whose pixels are 5:6, so a crop of
// the photo's square pixels has the shape 355:324.
inline constexpr int kPortraitWidth = 71, kPortraitHeight = 54;
inline constexpr int kShapeWidth = 355, kShapeHeight = 324;
// Narrower crops enlarge a photo pixel to four portrait pixels and more: nothing to see.
inline constexpr int kMinCropWidth = 18;

// An upright photo: RGBA, 8 bits a component, rows top to bottom, no padding. The pixels are
// the caller's and must outlive the view.
struct Photo {
  std::span<const uint8_t> rgba;
  int width = 0, height = 0;
  // Whether the view holds all width x height pixels; nothing reads a photo that does not.
  bool Whole() const {
    return width > 0 && height > 0 &&
           rgba.size() / 4 / static_cast<size_t>(width) >= static_cast<size_t>(height);
  }
};

// A rectangle in photo pixels.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};
// How much two boxes overlap: their common area over the area of both (0 to 1).
double Overlap(const Box& a, const Box& b);

// The height of a crop `width` wide: round(width x 324 / 355).
int CropHeight(int width);
// The crop at (x, y), `width` wide, of the portrait's shape.
Box CropAt(int x, int y, int width);
// The widest crop of the portrait's shape that fits a photo of width x height (0 when none).
int LargestCropWidth(int width, int height);
// Why a crop cannot be taken from a photo of width x height, or "" when it can: it must have
// the portrait's shape, lie inside the photo and be at least kMinCropWidth wide (or the
// largest crop of a photo too small for that).
std::string CropProblem(const Box& crop, int width, int height);

// A face found in a photo: the detector's box, the height of the eyes, and how sure the
// detector is (larger is surer).
struct Face {
  Box box;
  int eyes = 0;
  double score = 0;
};

// The faces of a photo, the largest first (faces of equal size: the surer first). The
// detector works on a grey copy shrunk to kDetectSide pixels along its longer side (photos
// smaller than that enlarged, at most twice), so it takes about the same time for every large
// photo. It finds faces down to about 65 pixels of that copy: in a large photo a face about a
// sixteenth of the longer side. Smaller faces take a closer look at a copy 2800 pixels long
// (of no more pixels than 2800 x 2100, enlarged at most twice), only at the sizes the first
// look missed, which finds faces down to about a fortieth: where the first look found none,
// at all those sizes (a distant shot, or a group), and where it found faces near its
// smallest, at those down to half their size (the rest of a group).
inline constexpr int kDetectSide = 1024;
std::vector<Face> FindFaces(const Photo& photo);

// The crop around a face: the face's box about 55% of the crop's height, the eyes 40% from its
// top, the face centred across; moved inside the photo where it would leave it, and shrunk
// only when it does not fit at all.
Box CropAroundFace(const Face& face, int width, int height);
// The largest crop at the photo's centre.
Box CentreCrop(int width, int height);

// The default framing of a photo: its faces, and the crop around face number `face` (1 the
// largest), or the centre crop when the photo has no face. A face number beyond those found
// is a problem to report, with the centre crop.
struct Framing {
  std::vector<Face> faces;
  int face = 0;  // the face the crop is around, from 1; 0 for the centre
  Box crop;
  std::string problem;
};
Framing DefaultFraming(const Photo& photo, int face = 1);
// The same for faces found already (FindFaces of a photo of width x height), so that choosing
// another face ("Next face") does not look for them again.
Framing FrameFace(std::vector<Face> faces, int face, int width, int height);

// A portrait: palette indices [row][column], 207..214 and 224..255, or 0 (see-through) where
// see-through black was asked for.
using Portrait = std::array<std::array<uint8_t, kPortraitWidth>, kPortraitHeight>;

// The portrait of a crop (which must pass CropProblem; all 0 otherwise, or when the photo is
// not Whole): the crop resampled to 71 x 54 and
// dithered to the game's colours as the picture bridge dithers a photo. With `seeThroughBlack`
// the pixels whose colour in the resampled crop is near black become 0.
Portrait MakePortrait(const Photo& photo, const Box& crop, bool seeThroughBlack = false);
// Whether a resampled colour (8-bit components) counts as near black for see-through black.
bool NearBlack(int red, int green, int blue);

// The GIF87a picture that gives the program exactly this portrait: the portrait where the frame
// starts (the top-left corner of the screen), in the game's palette, on the game's dark
// background. The program asks no colour question for it unless the portrait holds
// see-through pixels; those are index 0 in black, which the program keeps when it is told to
// treat black as transparent.
std::vector<uint8_t> PortraitGif(const Portrait& portrait);

// The whole screen for a photo framed by `crop` (which must pass CropProblem on a Whole photo;
// an empty picture otherwise), for the program's own frame: the portrait where the frame
// starts, exactly as MakePortrait makes it, and the photo around it at the same scale, right of
// it and below it, dithered alike; the background where the photo ends. pictures::EncodeGif
// writes it as the program reads it.
pictures::Indexed FramedScreen(const Photo& photo, const Box& crop, bool seeThroughBlack = false);

}  // namespace studio

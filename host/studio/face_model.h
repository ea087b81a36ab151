// The face detector's model: the HOG frontal face detector that dlib ships in its headers,
// stored at build time in dlib's plain serialized form, which loads in a millisecond where
// unpacking the shipped copy takes a sixth of a second.
#pragma once

#include <cstddef>

namespace studio {

extern const unsigned char kFaceModel[];
extern const size_t kFaceModelSize;

}  // namespace studio

// Build tool: writes the C++ source that defines face_model.h's model from the copy that dlib
// ships in its headers. Built and run on the build machine, also when building for the page.
// The configuration of the packaged dlib names BLAS and LAPACK, which none of this uses.
#include <dlib/assert.h>
#include <dlib/test_for_odr_violations.h>
#undef DLIB_USE_BLAS
#undef DLIB_USE_LAPACK
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
    return 2;
  }
  std::ostringstream serialized;
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  dlib::serialize(detector, serialized);
  const std::string bytes = serialized.str();
  std::string out =
      "// Made by model_tool.cpp from dlib's frontal face detector.\n"
      "#include \"host/studio/face_model.h\"\n\n"
      "namespace studio {\n\n"
      "extern const unsigned char kFaceModel[] = {\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
    out += (i + 1) % 24 == 0 ? ",\n" : ",";
  }
  out += "};\nextern const size_t kFaceModelSize = " + std::to_string(bytes.size()) +
         ";\n\n}  // namespace studio\n";
  const std::string temporary = std::string(argv[1]) + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() ||
      std::fclose(f) != 0 || std::rename(temporary.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}

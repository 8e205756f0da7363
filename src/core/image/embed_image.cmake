# cmake -DINPUT=<image file> -DOUTPUT=<.cpp> -DVERSION=<version text> [-DDEMO=ON]
#       -P embed_image.cmake
# Writes the definition of FirmwareImage holding the image's bytes as stored, with its
# version text, its SHA-256 and whether it is the demo image.
cmake_minimum_required(VERSION 3.25)

file(SIZE "${INPUT}" size)
if(NOT size EQUAL 106496)
  file(SHA256 "${INPUT}" sha256)
  message(FATAL_ERROR "${INPUT} has ${size} bytes; a firmware image must have exactly "
                      "106496 (0x1A000) bytes. SHA-256: ${sha256}")
endif()

file(READ "${INPUT}" hex HEX)
# Sixteen bytes to a line, one block of the transfer each.
string(REPEAT "[0-9a-f]" 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "  \\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")

file(SHA256 "${INPUT}" sha256)
if(DEMO)
  set(is_demo true)
else()
  set(is_demo false)
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} (SHA-256 ${sha256}) at build time; do not edit.\n"
  "#include \"image/firmware_image.h\"\n\n"
  "namespace kr29 {\n\n"
  "const std::array<std::uint8_t, kFirmwareImageSize> FirmwareImage = {\n"
  "${hex}};\n\n"
  "const std::u16string ImageVersion = u\"${VERSION}\";\n"
  "const char FirmwareImageSha256[] = \"${sha256}\";\n"
  "const bool FirmwareImageIsDemo = ${is_demo};\n\n"
  "}  // namespace kr29\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

# Chooses the firmware image the program carries and checks it. Included by this folder
# and by any folder that must know, while it is configured, whether a real image was
# given (the real-hardware program is only built then). Safe to include more than once.
#
#   KR29_FIRMWARE_IMAGE  (cache, file path)  the image; default: the demo image here
#   KR29_FIRMWARE_VERSION  (cache, string)  the image's version text, F<digit>.<digits>;
#                        required with a real image, F1.23 for the demo image
#   KR29_REAL_IMAGE      (cache, internal, and GLOBAL property)  ON when the image is not
#                        the demo image, compared by content
#   KR29_IMAGE_VERSION   (GLOBAL property)  the version text the build embeds
include_guard(GLOBAL)

set(KR29_DEMO_FIRMWARE_IMAGE "${CMAKE_CURRENT_LIST_DIR}/demo-firmware.bin" CACHE INTERNAL "The demo image")
set(KR29_FIRMWARE_IMAGE "${KR29_DEMO_FIRMWARE_IMAGE}"
    CACHE FILEPATH "Firmware image of exactly 0x1A000 bytes to embed (default: the demo image, not real firmware)")

if(NOT EXISTS "${KR29_FIRMWARE_IMAGE}" OR IS_DIRECTORY "${KR29_FIRMWARE_IMAGE}")
  message(FATAL_ERROR "KR29_FIRMWARE_IMAGE: no such file: ${KR29_FIRMWARE_IMAGE}")
endif()
file(SIZE "${KR29_FIRMWARE_IMAGE}" _kr29_image_size)
file(SHA256 "${KR29_FIRMWARE_IMAGE}" _kr29_image_sha256)
if(NOT _kr29_image_size EQUAL 106496)
  message(FATAL_ERROR
    "KR29_FIRMWARE_IMAGE: ${KR29_FIRMWARE_IMAGE} has ${_kr29_image_size} bytes; "
    "a firmware image must have exactly 106496 (0x1A000) bytes. SHA-256: ${_kr29_image_sha256}")
endif()

file(SHA256 "${KR29_DEMO_FIRMWARE_IMAGE}" _kr29_demo_sha256)
if(_kr29_image_sha256 STREQUAL _kr29_demo_sha256)
  set(_kr29_real OFF)
  message(STATUS "Firmware image: the demo image (not real firmware), SHA-256 ${_kr29_image_sha256}")
else()
  set(_kr29_real ON)
  message(STATUS "Firmware image: ${KR29_FIRMWARE_IMAGE}, SHA-256 ${_kr29_image_sha256}")
endif()
set(KR29_FIRMWARE_VERSION "" CACHE STRING
    "Version text of KR29_FIRMWARE_IMAGE, as F<digit>.<digits>; required with a real image (default for the demo image: F1.23)")
set(_kr29_version "${KR29_FIRMWARE_VERSION}")
if(_kr29_version STREQUAL "")
  if(_kr29_real)
    message(FATAL_ERROR
      "KR29_FIRMWARE_VERSION: a real firmware image needs its version text given with it, "
      "for instance -DKR29_FIRMWARE_VERSION=F1.23: the window's title, --version and the "
      "package name it")
  endif()
  set(_kr29_version "F1.23")
endif()
if(NOT _kr29_version MATCHES "^F[0-9]\\.[0-9]+$")
  message(FATAL_ERROR
    "KR29_FIRMWARE_VERSION: \"${_kr29_version}\" is not a firmware version text; it reads as "
    "F, a digit, a point and digits, for instance F1.23")
endif()
message(STATUS "Firmware version: ${_kr29_version}")
set_property(GLOBAL PROPERTY KR29_IMAGE_VERSION "${_kr29_version}")
set(KR29_REAL_IMAGE ${_kr29_real} CACHE INTERNAL "A firmware image other than the demo image is embedded")
set_property(GLOBAL PROPERTY KR29_REAL_IMAGE ${_kr29_real})
set_property(GLOBAL PROPERTY KR29_FIRMWARE_IMAGE_SHA256 ${_kr29_image_sha256})
# A changed image file re-runs this check and prints its new hash.
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${KR29_FIRMWARE_IMAGE}")

# The Debian package: `cpack` in the build folder (or `cmake --build build --target package`).
# Its dependencies come from the programs' own links (dpkg-shlibdeps), so they follow
# whatever the programs use.
get_property(_kr29_image_sha256 GLOBAL PROPERTY KR29_FIRMWARE_IMAGE_SHA256)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KR29_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${KR29_UPSTREAM_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KR29_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${KR29_DEBIAN_REVISION}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own texts (the boxes' buttons) in Russian; the boxes name their two buttons
# themselves without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(KR29_REAL_IMAGE)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the KR-29 handheld instrument")
  set(CPACK_PACKAGE_DESCRIPTION
      "kr29-flasher rewrites the firmware of the KR-29 handheld instrument over USB
HID feature reports. It shows the attached instrument's battery voltage, serial
number and firmware version, and on one button press erases the instrument's
flash and writes the firmware image built into the program, block by block
with a checksum on every block. Every step is reported in an event log; the
user interface is in Russian.

The package also carries kr29-flasher-demo, the same window on a simulated
instrument, and a udev rule that lets the desktop user open the instrument
without root.

The firmware image built into this package: version ${KR29_IMAGE_VERSION},
SHA-256 ${_kr29_image_sha256}")
  # The demo program moves into this package.
  set(CPACK_DEBIAN_PACKAGE_CONFLICTS kr29-flasher-demo)
  set(CPACK_DEBIAN_PACKAGE_REPLACES kr29-flasher-demo)
  set(CPACK_DEBIAN_PACKAGE_PROVIDES kr29-flasher-demo)
else()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KR-29 firmware updater on a simulated instrument")
  set(CPACK_PACKAGE_DESCRIPTION
      "kr29-flasher-demo opens the window of kr29-flasher, the firmware updater of
the KR-29 handheld instrument, on a simulated instrument, with a small second
window that plugs and unplugs it, sets its battery and makes it misbehave.
It lets a technician learn the tool, and see how it reports each fault,
without hardware and without any permission. The user interface is in
Russian.

This package is built without a firmware image: the image the demo writes is
a fixed test pattern labelled ${KR29_IMAGE_VERSION}, not firmware. The program for
real instruments, kr29-flasher, is only built from a real image, in the
package of that name.")
endif()

include(CPack)

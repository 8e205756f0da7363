// What the system shows for the programs' files: the tool's icon and the version resource,
// read back as Explorer reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/program_processes.h"
#include "win32/resource_ids.h"

namespace kr29::testing {
namespace {

// The programs built here: the demos always, the tool and the bench only with a real image.
std::vector<std::wstring> BuiltPrograms() {
  std::vector<std::wstring> programs;
  for (const wchar_t* name :
       {L"kr29-flasher-demo", L"kr29-flasher", L"kr29-bench-demo", L"kr29-bench"}) {
    const std::wstring path = BuildFolder() + L"\\" + name + L".exe";
    // The attributes serve as an existence test: a program that was not built is left out, and the
    // tests run over those that remain.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      programs.push_back(path);
    }
  }
  return programs;
}

// A missing string and an empty one both come back as L"", so a comparison with expected text
// fails for either. The key names one string table by language and code page in hex: 0409 is US
// English, 04B0 is 1200, Unicode.
std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) {
    return L"";
  }
  // The value points into `info`; the returned string is a copy, ended at the terminating null.
  return static_cast<const wchar_t*>(value);
}

TEST(ProgramResourcesTest, TheVersionNamesTheProgramAndItsFirmwareImage) {
  for (const std::wstring& program : BuiltPrograms()) {
    SCOPED_TRACE(std::string(program.begin(), program.end()));
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    ASSERT_GT(size, 0U) << "no version resource";
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    EXPECT_EQ(VersionString(info, L"ProductName"), L"kr29-flasher");
    // The empty wide literal joins the narrow macro text to it, which makes the whole literal
    // wide.
    EXPECT_EQ(VersionString(info, L"ProductVersion"), L"" KR29_TEST_PROGRAM_VERSION);
    EXPECT_EQ(VersionString(info, L"FileVersion"), L"" KR29_TEST_PROGRAM_VERSION);
    EXPECT_EQ(VersionString(info, L"Comments"),
              L"Firmware image " KR29_TEST_FIRMWARE_VERSION L", SHA-256 " KR29_TEST_IMAGE_SHA256);
    EXPECT_NE(VersionString(info, L"FileDescription"), L"");

    void* fixed = nullptr;
    UINT length = 0;
    // The root block is the binary part of the resource, and `fixed` points into `info`, which
    // must outlive it.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
    const auto* version = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(version->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(version->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(version->dwFileVersionMS, KR29_TEST_VERSION_MS);
    EXPECT_EQ(version->dwFileVersionLS, KR29_TEST_VERSION_LS);
  }
}

TEST(ProgramResourcesTest, TheIconComesInTheSizesTheSystemShows) {
  for (const std::wstring& program : BuiltPrograms()) {
    SCOPED_TRACE(std::string(program.begin(), program.end()));
    // Mapped as data, the program gives up its resources without any of its code running.
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    for (const int size : {16, 32, 48, 256}) {
      SCOPED_TRACE(size);
      HICON icon = static_cast<HICON>(
          LoadImageW(module, MAKEINTRESOURCEW(KR29_PROGRAM_ICON), IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr);
      ICONINFO parts{};
      ASSERT_TRUE(GetIconInfo(icon, &parts));
      // An icon without a colour bitmap leaves this zeroed, so the width check fails.
      BITMAP colour{};
      GetObjectW(parts.hbmColor, sizeof colour, &colour);
      EXPECT_EQ(colour.bmWidth, size) << "the icon has no image of this size";
      // GetIconInfo makes both bitmaps for the caller, so they are deleted apart from the icon.
      DeleteObject(parts.hbmColor);
      DeleteObject(parts.hbmMask);
      DestroyIcon(icon);
    }
    FreeLibrary(module);
  }
}

}  // namespace
}  // namespace kr29::testing

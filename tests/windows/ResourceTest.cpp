// The window's resources as the resource compiler built them (sarnovik_resources.dll,
// beside this program): the administrator manifest, the version record and the icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Takes the running program's path up to and including its last separator and adds name, so the
// working directory plays no part. Without a separator find_last_of gives npos, npos + 1 is 0, and
// name alone is left.
std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + name;
}

class WindowResources : public ::testing::Test {
protected:
    void SetUp() override {
        path = BesideThisProgram(L"sarnovik_resources.dll");
        // Mapped as data only: its resources can be read, but no DllMain runs.
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        // gtest calls TearDown even when the assertion in SetUp has failed, and module is null
        // then.
        if (module != nullptr) FreeLibrary(module);
    }

    // Copies the bytes out, with the length from SizeofResource because resource data need not end
    // in a zero. A resource that is not found gives an empty string, so callers check the size
    // first. FindResourceW wants the name before the type, the reverse of this helper.
    std::string Resource(LPCWSTR type, LPCWSTR name) {
        HRSRC found = FindResourceW(module, name, type);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        return std::string(data, SizeofResource(module, found));
    }

    std::wstring path;
    HMODULE module = nullptr;
};

TEST_F(WindowResources, ManifestAsksForAdministratorRightsAndNothingElse) {
    const std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("<trustInfo"), std::string::npos);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\""), std::string::npos);
    EXPECT_EQ(manifest.find("dependentAssembly"), std::string::npos);
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
    EXPECT_EQ(manifest.find("supportedOS"), std::string::npos);
}

TEST_F(WindowResources, VersionRecordIs1000WithOneUsEnglishTable) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // fixed points into block, as do the later query results, so block must stay alive and keep
    // its size.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major number, the low word the minor: 0x00010000 is 1.0, and the zero
    // LS half completes 1.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);  // one language and code page pair
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);

    for (const wchar_t* key : {L"FileVersion", L"ProductVersion"}) {
        wchar_t* text = nullptr;
        // The table's key is the pair checked above, in hex: 0409, then 04E4 for 1252.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + key;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
        EXPECT_EQ(std::wstring(text), L"1.0.0.0");
    }
    wchar_t* other = nullptr;
    // Passes when the name is absent or its value is empty.
    EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\CompanyName",
                                reinterpret_cast<void**>(&other), &length) &&
                 length > 0);
}

#pragma pack(push, 2)
// Packed to 2 bytes to match the resource: bytes is at offset 8 and id at 12, 14 bytes in all.
// Default alignment would make it 16 and move entries in IconGroup from offset 6 to 8.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroup {
    WORD reserved;
    WORD type;
    WORD count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST_F(WindowResources, MainIconIsOne32By32ImageAt32Bits) {
    const std::string group = Resource(MAKEINTRESOURCEW(14), L"MAINICON");  // RT_GROUP_ICON
    ASSERT_GE(group.size(), sizeof(IconGroup));
    const auto* g = reinterpret_cast<const IconGroup*>(group.data());
    EXPECT_EQ(g->type, 1);
    ASSERT_EQ(g->count, 1);
    EXPECT_EQ(g->entries[0].width, 32);
    EXPECT_EQ(g->entries[0].height, 32);
    EXPECT_EQ(g->entries[0].bitCount, 32);
}

}  // namespace

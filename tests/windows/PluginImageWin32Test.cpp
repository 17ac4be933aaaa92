// The plug-in DLLs as Windows loads them: exactly the two FFGL entry points exported by name,
// and no DLL imported that a Windows machine does not already have (GLEW and the C++ runtime
// are linked in).
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

// Beside this executable, as in the smoke test.
std::wstring PluginFile(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {0};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file(path, length < MAX_PATH ? length : 0);
    file.erase(file.find_last_of(L"\\/") + 1);
    return file + name;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The loaded module's export and import tables (the image is mapped as the loader laid it out).
struct ImageTables {
    std::set<std::string> exportNames;
    DWORD exportCount = 0;  // also counts exports by ordinal only
    std::set<std::string> importedDlls;
    DWORD delayImportSize = 0;
};

ImageTables ReadTables(HMODULE module) {
    ImageTables tables;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    EXPECT_EQ(nt->Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;

    const IMAGE_DATA_DIRECTORY& exportEntry = directories[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (exportEntry.Size != 0) {
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportEntry.VirtualAddress);
        tables.exportCount = exports->NumberOfFunctions;
        const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            tables.exportNames.insert(reinterpret_cast<const char*>(base + names[i]));
    }
    const IMAGE_DATA_DIRECTORY& importEntry = directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (importEntry.Size != 0) {
        for (const auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importEntry.VirtualAddress);
             import->Name != 0; ++import)
            tables.importedDlls.insert(Lower(reinterpret_cast<const char*>(base + import->Name)));
    }
    tables.delayImportSize = directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size;
    return tables;
}

TEST(PluginImageWin32Test, ExportsTheEntryPointsAndImportsOnlySystemDlls) {
    const std::set<std::string> systemDlls = {"kernel32.dll", "msvcrt.dll", "opengl32.dll", "gdi32.dll", "user32.dll"};
    for (const wchar_t* name : {L"VyriKavlet.dll", L"CopyPlugin.dll"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        HMODULE module = LoadLibraryW(PluginFile(name).c_str());
        ASSERT_NE(module, nullptr) << "LoadLibraryW error " << GetLastError();
        const ImageTables tables = ReadTables(module);
        EXPECT_EQ(tables.exportNames, (std::set<std::string>{"SetLogCallback", "plugMain"}));
        EXPECT_EQ(tables.exportCount, 2u);
        EXPECT_FALSE(tables.importedDlls.empty());
        for (const std::string& dll : tables.importedDlls)
            EXPECT_TRUE(systemDlls.count(dll)) << dll << " is not a system DLL";
        EXPECT_EQ(tables.delayImportSize, 0u);
        FreeLibrary(module);
    }
}

}  // namespace

// A program that reads a file while others replace it, for the Windows
// smoke test: opens FILE for reading, sharing reads and writes and, with
// share-delete, its deletion; says "open"; waits for standard input to
// end; then copies what it reads of the open file to standard output.
//   windows_reader share-delete|no-delete FILE
// Exit status 1 when FILE cannot be opened, 2 on wrong usage.

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const bool share_delete = std::wcscmp(argv[1], L"share-delete") == 0;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (share_delete ? FILE_SHARE_DELETE : 0);
    const HANDLE file = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char bytes[4096];
    DWORD count = 0;
    if (!WriteFile(output, "open\n", 5, &count, nullptr))
        return 1;
    while (ReadFile(input, bytes, sizeof bytes, &count, nullptr) && count > 0) {
    }
    DWORD written = 0;
    while (ReadFile(file, bytes, sizeof bytes, &count, nullptr) && count > 0)
        if (!WriteFile(output, bytes, count, &written, nullptr))
            return 1;
    return 0;
}

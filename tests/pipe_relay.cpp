// A Windows program that starts another one as a Windows front end does:
// its standard input on an anonymous pipe of CreatePipe, its output and
// errors on this program's own. What comes on this program's standard input
// is copied into that pipe, and the pipe is closed at the end of it, so the
// program started reads the pipe's end as Windows reports it (ReadFile fails
// with ERROR_BROKEN_PIPE). A program that wine starts straight from Linux
// never sees that: there the end of its input reads as an empty read.
//
//   wine pipe_relay.exe PROGRAM.exe      (exit status: the program's)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HANDLE pipeInput = nullptr;

DWORD WINAPI copyInput(void*) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        DWORD put = 0;
        if (!WriteFile(pipeInput, buffer, got, &put, nullptr)) break;
    }
    CloseHandle(pipeInput);
    return 0;
}

HANDLE inheritable(DWORD which) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: pipe_relay.exe PROGRAM.exe\n");
        return 2;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    HANDLE programInput = nullptr;
    if (!CreatePipe(&programInput, &pipeInput, &attributes, 0)) return 2;
    SetHandleInformation(pipeInput, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = programInput;
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        fprintf(stderr, "pipe_relay: cannot start %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    CloseHandle(programInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);

    // The copy runs beside the wait: a program that ends on "quit" ends this
    // one too, with its input still open.
    CreateThread(nullptr, 0, copyInput, nullptr, 0, nullptr);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    ExitProcess(status);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The engine harness on Windows: vorn.exe beside this test program, started with
// CreateProcess on two anonymous pipes as a GUI starts it, so that the engine's pipe
// poll meets a real Windows pipe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/engine_process.h"

struct EngineProcess::Child {
    HANDLE process = nullptr;
    HANDLE in = nullptr, out = nullptr;
};

void EngineProcess::ChildDeleter::operator()(Child* child) const { delete child; }

namespace {

std::filesystem::path enginePath() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n == MAX_PATH) throw std::runtime_error("GetModuleFileName failed");
    return std::filesystem::path(self).parent_path() / "vorn.exe";
}

// One argument quoted as the C runtime splits a command line.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

void closeHandle(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

}  // namespace

void* startEngineProcess(const std::vector<std::string>& args, const std::string& directory, void* in, void* out,
                         void* err) {
    std::wstring commandLine = quoted(enginePath().wstring());
    for (const std::string& a : args) commandLine += L" " + quoted(utf8Path(a).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    const std::wstring folder = std::filesystem::path(directory).wstring();
    // Wine now and then refuses a start while many tests start processes at once; a
    // moment later the same start goes through.
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(enginePath().wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           folder.c_str(), &startup, &info))
            break;
        if (attempt == 4) return nullptr;
        Sleep(200);
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

void EngineProcess::start(const std::vector<std::string>& args, bool captureErrors) {
    child_.reset(new Child);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
    if (!CreatePipe(&childIn, &child_->in, &inherit, 0) || !CreatePipe(&child_->out, &childOut, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // The parent's ends stay out of the child, or the child would hold its own input open.
    SetHandleInformation(child_->in, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(child_->out, HANDLE_FLAG_INHERIT, 0);
    if (captureErrors) {
        const std::wstring path = (std::filesystem::path(dir_) / kErrorFile).wstring();
        childErr = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (childErr == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile failed");
    } else {
        childErr = GetStdHandle(STD_ERROR_HANDLE);
    }

    child_->process = startEngineProcess(args, dir_, childIn, childOut, childErr);
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (captureErrors) CloseHandle(childErr);
    if (!child_->process) throw std::runtime_error("CreateProcess failed");
}

EngineProcess::~EngineProcess() {
    closeInput();
    if (child_->process && status_ == -2 && wait(2000) == -1 && status_ == -2) {
        TerminateProcess(child_->process, 1);
        WaitForSingleObject(child_->process, INFINITE);
    }
    closeHandle(child_->process);
    closeHandle(child_->out);
    std::error_code ec;
    if (ownsDir_) std::filesystem::remove_all(dir_, ec);
}

void EngineProcess::send(const std::string& text) {
    size_t off = 0;
    while (child_->in && off < text.size()) {
        DWORD n = 0;
        if (!WriteFile(child_->in, text.data() + off, static_cast<DWORD>(text.size() - off), &n, nullptr) || n == 0)
            break;
        off += n;
    }
}

void EngineProcess::closeInput() { closeHandle(child_->in); }

// Anonymous pipes have no timed read: ask how much waits, and read only that.
bool EngineProcess::readSome(int timeoutMs) {
    if (eof_) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(child_->out, nullptr, 0, nullptr, &waiting, nullptr)) {
            markEnd();  // the engine has closed its output
            return false;
        }
        if (waiting > 0) break;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(2);
    }
    char chunk[4096];
    DWORD n = 0;
    if (!ReadFile(child_->out, chunk, sizeof chunk, &n, nullptr) || n == 0) {
        markEnd();
        return false;
    }
    append(chunk, n);
    return true;
}

int EngineProcess::wait(int timeoutMs) {
    if (status_ != -2) return status_;
    if (WaitForSingleObject(child_->process, static_cast<DWORD>(timeoutMs * VORN_TIMEOUT_SCALE)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    if (!GetExitCodeProcess(child_->process, &code)) return -1;
    status_ = static_cast<int>(code);
    return status_;
}

// A console Ctrl-C would reach this test program as well; there is nothing like a
// signal for one process alone.
bool EngineProcess::interrupt() { return false; }

void setEnvironment(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }

#include "platform/Process.h"

#include <algorithm>
#include <bitset>
#include <cwchar>
#include <limits>
#include <locale>

#include <boost/filesystem/path.hpp>

#include "platform/windows/Win32.h"

// The C runtime's own reading of the wide command line, the same rules as for argv.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int globbing,
                              void* startInfo);

namespace {

// UTF-8 to UTF-16 and back through the system's own conversion, which also makes and reads
// the surrogate pairs of characters beyond U+FFFF (an emoji in a folder's name, say). Paths
// convert a whole string at a time, so a conversion takes all it is given or nothing.
class Utf8Paths : public std::codecvt<wchar_t, char, std::mbstate_t> {
protected:
    result do_in(std::mbstate_t&, const char* from, const char* fromEnd, const char*& fromNext,
                 wchar_t* to, wchar_t* toEnd, wchar_t*& toNext) const override {
        fromNext = from;
        toNext = to;
        if (from == fromEnd) return ok;
        const int size = static_cast<int>(fromEnd - from);
        const int needed = ::MultiByteToWideChar(CP_UTF8, 0, from, size, nullptr, 0);
        if (needed <= 0 || needed > toEnd - to) return error;
        ::MultiByteToWideChar(CP_UTF8, 0, from, size, to, needed);
        fromNext = fromEnd;
        toNext = to + needed;
        return ok;
    }
    result do_out(std::mbstate_t&, const wchar_t* from, const wchar_t* fromEnd,
                  const wchar_t*& fromNext, char* to, char* toEnd, char*& toNext) const override {
        fromNext = from;
        toNext = to;
        if (from == fromEnd) return ok;
        const int size = static_cast<int>(fromEnd - from);
        const int needed =
            ::WideCharToMultiByte(CP_UTF8, 0, from, size, nullptr, 0, nullptr, nullptr);
        if (needed <= 0 || needed > toEnd - to) return error;
        ::WideCharToMultiByte(CP_UTF8, 0, from, size, to, needed, nullptr, nullptr);
        fromNext = fromEnd;
        toNext = to + needed;
        return ok;
    }
    result do_unshift(std::mbstate_t&, char* to, char*, char*& toNext) const override {
        toNext = to;
        return noconv;
    }
    int do_encoding() const noexcept override { return 0; }
    bool do_always_noconv() const noexcept override { return false; }
    int do_length(std::mbstate_t&, const char* from, const char* fromEnd,
                  std::size_t most) const override {
        return static_cast<int>(
            std::min<std::size_t>(most, static_cast<std::size_t>(fromEnd - from)));
    }
    int do_max_length() const noexcept override { return 4; }
};

}  // namespace

// Windows ends no process for a failed write. Paths are converted between the program's UTF-8
// and the system's UTF-16, never through the ANSI code page, which cannot hold every name.
void Process::prepare() {
    boost::filesystem::path::imbue(std::locale(std::locale::classic(), new Utf8Paths));
}

std::vector<std::string> Process::arguments(int, char**) {
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    int startInfo = 0;
    std::vector<std::string> arguments;
    if (__wgetmainargs(&count, &wide, &environment, 0, &startInfo) != 0) return arguments;
    for (int index = 0; index < count; ++index) arguments.push_back(toUtf8(wide[index]));
    return arguments;
}

unsigned Process::usableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
    return std::max<unsigned>(
        static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count()), 1u);
}

// The C runtime's descriptors reach far beyond what a run keeps open.
std::size_t Process::descriptorsLeft() { return std::numeric_limits<std::size_t>::max(); }

// Handles have no limit of their own that the process could raise.
void Process::allowMostOpenFiles() {}

// One libFuzzer target per entry of entries.h; kTqFuzzEntry names it.
#include "fuzz/entries.h"
#include "platform/msgbox.h"
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern const char* const kTqFuzzEntry;

namespace {
const tqfuzz::Entry* g_entry = nullptr;
QTemporaryDir* g_folder = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const tqfuzz::Entry& e : tqfuzz::kEntries)
        if (std::strcmp(e.name, kTqFuzzEntry) == 0)
            g_entry = &e;
    if (!g_entry)
        std::abort();
    // One program folder per process, so that parallel jobs never share files.
    g_folder = new QTemporaryDir;
    if (!g_folder->isValid())
        std::abort();
    platform::setProgramFolder(g_folder->path());
    platform::setMsgBoxHandler([](const platform::MsgBoxCall&) { return platform::vbOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString problem
        = g_entry->run(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", g_entry->name, qPrintable(problem));
        std::abort();
    }
    return 0;
}

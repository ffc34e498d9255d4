// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/text_library.h"

#include <mutex>

#include "platform/diagnostics.h"
#include "platform/program_module.h"

namespace quorbel {

const TextLibrary* LoadTextLibrary() {
    static std::once_flag once;
    static const TextLibrary* library = nullptr;
    // The module is loaded at most once per process. A failure, including a table size that
    // differs from this build's, is reported once, and every later call gets nullptr without
    // retrying.
    std::call_once(once, [] {
        std::string error;
        library = static_cast<const TextLibrary*>(LoadProgramModule("quorbel-text.so", "QuorbelTextLibrary", error));
        if (library != nullptr && library->size != sizeof(TextLibrary)) {
            library = nullptr;
            error = "文字模块 quorbel-text.so 与本程序不符";
        }
        if (library == nullptr) {
            Diagnostic(DiagnosticKind::kFault, "%s，文字宽度按估计计算\n", error.c_str());
        }
    });
    return library;
}

}  // namespace quorbel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/options_store.h"

#include "platform/atomic_file.h"
#include "platform/diagnostics.h"

namespace quorbel {

namespace {

constexpr char kRememberGeometryKey[] = "remember_window_geometry";
constexpr char kGeometryKey[] = "window_geometry";

Outcome Written(std::string failure) {
    if (failure.empty()) {
        return Outcome::Success();
    }
    return {OutcomeKind::CannotWrite, std::move(failure)};
}

// Reads the file, after removing what a save killed midway left beside it, as for the program's other files. One that
// does not read as whole is handed to the damage record, and what could be read of it is written back in its place
// once it was moved aside, so that the next start reads the same options.
OptionsFile LoadOwnFile(const std::string& path, OwnFileDamage* damage) {
    RemoveLeftoverReplacements(path);
    std::string problem;
    OptionsFile file = OptionsFile::Load(path, &problem);
    if (problem.empty()) {
        return file;
    }
    Diagnostic(DiagnosticKind::kLine, "%s: %s\n", path.c_str(), problem.c_str());
    if (damage != nullptr && !damage->Found(path, problem).keptAs.empty() && !file.Format().empty()) {
        (void)file.Save(path);
    }
    return file;
}

}  // namespace

OptionsStore::OptionsStore(const std::string& programFolder, const std::string& stateFolder, OwnFileDamage* damage)
    : path_(OptionsFilePath(programFolder)),
      statePath_(stateFolder.empty() || stateFolder == programFolder ? std::string() : StateFilePath(stateFolder)),
      file_(LoadOwnFile(path_, damage)),
      state_(statePath_.empty() ? OptionsFile() : LoadOwnFile(statePath_, damage)) {
    // Read into views once, so that a damaged value is reported once, not at every download.
    download_ = LoadDownloadOptions(file_);
    layout_ = LoadLayoutValues(file_);
    std::string geometry = state_.GetString(kGeometryKey);
    window_ = {file_.GetBool(kRememberGeometryKey, false),
               geometry.empty() ? file_.GetString(kGeometryKey) : std::move(geometry)};
}

DownloadOptions OptionsStore::Download() const {
    std::lock_guard lock(mutex_);
    return download_;
}

LayoutValues OptionsStore::Layout() const {
    std::lock_guard lock(mutex_);
    return layout_;
}

WindowOptions OptionsStore::Window() const {
    std::lock_guard lock(mutex_);
    return window_;
}

Outcome OptionsStore::Save(const DownloadOptions& options) {
    std::lock_guard lock(mutex_);
    download_ = options;
    StoreDownloadOptions(options, file_);
    return SaveLocked();
}

Outcome OptionsStore::Save(const LayoutValues& values) {
    std::lock_guard lock(mutex_);
    layout_ = values;
    StoreLayoutValues(values, file_);
    return SaveLocked();
}

Outcome OptionsStore::SaveWindowGeometry(const std::string& geometry) {
    std::lock_guard lock(mutex_);
    if (!window_.rememberGeometry) {
        return Outcome::Success();
    }
    window_.geometry = geometry;
    if (statePath_.empty()) {
        file_.Set(kGeometryKey, geometry);
        return SaveLocked();
    }
    state_.Set(kGeometryKey, geometry);
    return Written(state_.Save(statePath_));
}

void OptionsStore::Use(const DownloadOptions& options) {
    std::lock_guard lock(mutex_);
    download_ = options;
}

void OptionsStore::Use(const LayoutValues& values) {
    std::lock_guard lock(mutex_);
    layout_ = values;
}

Outcome OptionsStore::SaveLocked() {
    return Written(file_.Save(path_));
}

}  // namespace quorbel

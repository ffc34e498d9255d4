// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (the standard buttons, the file and font dialogs) in the program's language, Chinese, whatever the
// desktop's locale: English "Yes" and "Cancel" beside the program's Chinese texts read as two programs.
class QCoreApplication;

namespace quorbel {

// Installs Qt's Simplified Chinese translation (qtbase_zh_CN.qm from Qt's translations folder, the package
// qt6-translations-l10n) into the application, with the few texts it lacks, and makes zh_CN the default locale;
// false, with Qt's English texts left in place, when the translation is missing.
bool InstallQtChineseTranslation(QCoreApplication& application);

}  // namespace quorbel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace quorbel {
namespace {

// Qt's texts that its Chinese translation lacks: the file dialogs' type column ("Folder") moved to a context of a
// new name that the translation has not caught up with. Asked after Qt's own translation, so that one wins once it
// has them.
class MissingQtTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (context == nullptr || sourceText == nullptr || std::strcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        static constexpr struct {
            const char* source;
            const char* told;
        } kTexts[] = {
            {"Folder", "文件夹"},     {"File Folder", "文件夹"}, {"Drive", "驱动器"},
            {"Shortcut", "快捷方式"}, {"File", "文件"},          {"Unknown", "未知"},
        };
        for (const auto& text : kTexts) {
            if (std::strcmp(sourceText, text.source) == 0) {
                return QString::fromUtf8(text.told);
            }
        }
        return {};
    }
};

}  // namespace

bool InstallQtChineseTranslation(QCoreApplication& application) {
    // The file dialogs name file types from the MIME database in the default locale's language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QCoreApplication::installTranslator(new MissingQtTexts(&application));
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace quorbel

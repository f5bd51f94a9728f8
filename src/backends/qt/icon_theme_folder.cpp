#include "backends/qt/icon_theme_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>

namespace {

// The hicolor theme's own folders for the sizes panels draw tray icons at, the doubles of
// scaled screens beside them: a host's own hicolor index lists them too, so a host that
// adds our folder to its theme finds them by that index as well as by ours.
struct ThemeSize {
    const char* folder;
    int size;
    int scale;
};
constexpr ThemeSize kThemeSizes[] = {
    {"16x16", 16, 1},   {"16x16@2", 16, 2}, {"22x22", 22, 1}, {"22x22@2", 22, 2}, {"24x24", 24, 1},
    {"24x24@2", 24, 2}, {"32x32", 32, 1},   {"48x48", 48, 1}, {"64x64", 64, 1},
};

QString appsFolder(const QString& theme, const ThemeSize& size) {
    return theme + QLatin1Char('/') + QLatin1String(size.folder) + QStringLiteral("/apps");
}

// A folder of ours: made now with no access for others, or there already as a folder of
// this user's that no link stands in for.
bool ownFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (mkdir(name.constData(), 0700) == 0) {
        return true;
    }
    struct stat st {};
    return errno == EEXIST && lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid();
}

QByteArray indexTheme() {
    QByteArray index = "[Icon Theme]\nName=hicolor\nComment=The tray icon of plaudex\nDirectories=";
    QByteArray sections;
    bool first = true;
    for (const ThemeSize& size : kThemeSizes) {
        const QByteArray folder = QByteArray(size.folder) + "/apps";
        index += (first ? "" : ",") + folder;
        first = false;
        sections += "\n[" + folder + "]\nSize=" + QByteArray::number(size.size) +
                    "\nScale=" + QByteArray::number(size.scale) +
                    "\nContext=Applications\nType=Fixed\n";
    }
    return index + "\n" + sections;
}

}  // namespace

IconThemeFolder::IconThemeFolder(const QString& runtimeFolder) {
    if (!runtimeFolder.isEmpty()) {
        m_path = runtimeFolder + QStringLiteral("/plaudex-icons-%1").arg(getpid());
    }
}

IconThemeFolder::~IconThemeFolder() {
    if (m_ready) {
        QDir(m_path).removeRecursively();
    }
}

bool IconThemeFolder::makeFolders() {
    const QString theme = m_path + QStringLiteral("/hicolor");
    bool made = ownFolder(m_path) && ownFolder(theme);
    for (const ThemeSize& size : kThemeSizes) {
        made = made && ownFolder(theme + QLatin1Char('/') + QLatin1String(size.folder)) &&
               ownFolder(appsFolder(theme, size));
    }
    if (made) {
        QSaveFile index(theme + QStringLiteral("/index.theme"));
        made = index.open(QIODevice::WriteOnly) && index.write(indexTheme()) >= 0 && index.commit();
    }
    return made;
}

bool IconThemeFolder::publish(const QString& name, const QIcon& icon) {
    if (m_path.isEmpty()) {
        return false;
    }
    bool written = m_ready || (m_ready = makeFolders());
    const QString theme = m_path + QStringLiteral("/hicolor");
    for (const ThemeSize& size : kThemeSizes) {
        if (!written) {
            break;
        }
        const int pixels = size.size * size.scale;
        const QImage image = icon.pixmap(QSize(pixels, pixels), 1.0).toImage();
        // Written whole under another name and renamed, so a host never reads half.
        QSaveFile file(appsFolder(theme, size) + QLatin1Char('/') + name + QStringLiteral(".png"));
        written = image.size() == QSize(pixels, pixels) && file.open(QIODevice::WriteOnly) &&
                  image.save(&file, "PNG") && file.commit();
    }
    if (!written) {
        if (!m_failureTold) {
            m_failureTold = true;
            std::fprintf(stderr, "plaudex: cannot write the icon's pictures into %s\n",
                         qPrintable(m_path));
        }
        return false;
    }
    m_names.removeAll(name);
    m_names.append(name);
    while (m_names.size() > 2) {
        m_names.removeFirst();
    }
    forgetAllBut(m_names);
    return true;
}

void IconThemeFolder::forgetAllBut(const QStringList& keep) {
    const QString theme = m_path + QStringLiteral("/hicolor");
    for (const ThemeSize& size : kThemeSizes) {
        QDir folder(appsFolder(theme, size));
        for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            if (!keep.contains(file.chopped(4))) {
                folder.remove(file);
            }
        }
    }
}

#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// The icon's faces as a small icon theme of our own, in a folder of the runtime folder,
// for StatusNotifierItem hosts that draw an item's icon by name at the very size of
// their panel. XFCE's and waybar's take the largest image of the item's pixmaps and
// scale it down, which blurs the face's dots; by name they load the picture drawn for
// their size. The folder holds the face shown and the one before (a host may still be
// reading it), and goes with the program.
class IconThemeFolder {
public:
    // In `runtimeFolder` (the user's own, as $XDG_RUNTIME_DIR is); an empty one means
    // none, and every picture then stays in the pixmaps alone.
    explicit IconThemeFolder(const QString& runtimeFolder);
    ~IconThemeFolder();
    IconThemeFolder(const IconThemeFolder&) = delete;
    IconThemeFolder& operator=(const IconThemeFolder&) = delete;

    // The folder hosts search (IconThemePath); empty when there is none. It may not exist
    // before the first picture.
    const QString& path() const { return m_path; }
    // Writes `icon` under `name` at each size of the hicolor theme a panel asks for.
    // False (said once on standard error) when it cannot; the host then scales a pixmap.
    bool publish(const QString& name, const QIcon& icon);

private:
    bool makeFolders();
    void forgetAllBut(const QStringList& keep);

    QString m_path;
    bool m_ready = false;
    bool m_failureTold = false;
    // The names written, newest last.
    QStringList m_names;
};

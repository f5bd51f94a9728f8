#include "backends/win32/menu_builder.h"

#include <string>

#include "backends/win32/win32_handles.h"
#include "widgets/menus.h"

namespace {

// Commands start at 1: TrackPopupMenu answers 0 when nothing was chosen.
constexpr unsigned kFirstCommand = 1;

}  // namespace

NativeMenu::NativeMenu(const MenuItem& root) : m_menu(CreatePopupMenu()) {
    if (!m_menu) {
        win32::throwLastError("CreatePopupMenu");
    }
    // Owned from here on, so a failure while filling it leaks nothing.
    win32::UniqueMenu owner(m_menu);
    addItems(m_menu, root);
    owner.release();
}

NativeMenu::~NativeMenu() {
    // Destroys the submenus with it.
    DestroyMenu(m_menu);
}

MenuItem* NativeMenu::itemOf(unsigned command) const {
    if (command < kFirstCommand || command - kFirstCommand >= m_items.size()) {
        return nullptr;
    }
    return m_items[command - kFirstCommand];
}

void NativeMenu::addItems(HMENU menu, const MenuItem& parent) {
    for (const auto& child : parent.items()) {
        const MenuItem& item = *child;
        if (!item.visible()) {
            continue;
        }
        BOOL added = FALSE;
        if (item.isSeparator()) {
            added = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            const std::wstring caption = toWide(item.caption());
            UINT flags = MF_STRING;
            if (!item.enabled()) {
                flags |= MF_GRAYED;
            }
            if (item.checked()) {
                flags |= MF_CHECKED;
            }
            if (!item.items().empty()) {
                win32::UniqueMenu submenu(CreatePopupMenu());
                if (!submenu) {
                    win32::throwLastError("CreatePopupMenu");
                }
                addItems(submenu.get(), item);
                added = AppendMenuW(menu, flags | MF_POPUP,
                                    reinterpret_cast<UINT_PTR>(submenu.get()), caption.c_str());
                if (added) {
                    // The parent menu owns it now.
                    submenu.release();
                }
            } else {
                m_items.push_back(const_cast<MenuItem*>(&item));
                const UINT_PTR command = kFirstCommand + m_items.size() - 1;
                added = AppendMenuW(menu, flags, command, caption.c_str());
            }
        }
        if (!added) {
            win32::throwLastError("AppendMenuW " + item.name());
        }
    }
}

/*
 * Stands in for a desktop: calls that would show a menu, box, notice or tray icon are recorded
 * instead, and menu and box answers are taken from queues filled beforehand. Input runs the other
 * way through pressTray, chooseNoticeCount and clickNotice, which call into the program as a
 * user's action would. Nothing runs by itself, so delayed and posted tasks wait until runLater or
 * runPosted is called. A script that does not fit what is shown adds a line to `problems` and the
 * run goes on.
 */
#include "backends/headless/headless_backend.h"

#include <algorithm>
#include <chrono>

#include "widgets/controls.h"
#include "widgets/forms.h"
#include "widgets/menus.h"

namespace {

// Parents come before their children, with depth 0 for the top level and 1 inside its submenus.
// Hidden and disabled items are listed too, with their flags.
void snapshot(const TMenuItem& item, int depth, std::vector<HeadlessBackend::MenuItemView>& out) {
    for (const auto& child : item.items()) {
        out.push_back({child->name(), child->caption(), depth, child->visible(), child->enabled(),
                       child->checked()});
        snapshot(*child, depth + 1, out);
    }
}

// An item can be chosen only when it and every submenu above it are shown and enabled.
bool reachable(const TMenuItem& item) {
    // The walk ends at the item without a parent, the menu's root, whose own flags are not looked
    // at.
    for (const TMenuItem* p = &item; p && p->parent(); p = p->parent()) {
        if (!p->visible() || !p->enabled() || p->isSeparator()) {
            return false;
        }
    }
    return true;
}

}  // namespace

const HeadlessBackend::MenuItemView* HeadlessBackend::ShownMenu::find(
    const std::string& name) const {
    for (const auto& item : items) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

void HeadlessBackend::pressTray(std::intptr_t mouseMessage) {
    if (!trayIcon) {
        problems.push_back("tray pressed while no icon is shown");
        return;
    }
    TMessage message;
    message.Msg = trayIcon->uCallbackMessage;
    message.WParam = trayIcon->uID;
    message.LParam = mouseMessage;
    TForm* window = trayIcon->hWnd;
    Application->invokeGuarded([&] { window->Dispatch(message); });
}

bool HeadlessBackend::takeOpenNotice(int id) {
    const auto open = std::find_if(openNotices.begin(), openNotices.end(),
                                   [id](const Notice& notice) { return notice.id == id; });
    if (open == openNotices.end()) {
        return false;
    }
    openNotices.erase(open);
    return true;
}

void HeadlessBackend::showNotice(const Notice& notice) {
    // A notice with an id already on screen replaces the old one and moves to the end of the open
    // list.
    takeOpenNotice(notice.id);
    shownNotices.push_back(notice);
    openNotices.push_back(notice);
}

void HeadlessBackend::withdrawNotice(int id) {
    withdrawnNotices.push_back(id);
    takeOpenNotice(id);
}

void HeadlessBackend::chooseNoticeCount(int id) {
    const auto open = std::find_if(openNotices.begin(), openNotices.end(),
                                   [id](const Notice& notice) { return notice.id == id; });
    if (open == openNotices.end() || !open->offerCount) {
        problems.push_back("no Count button on notice " + std::to_string(id));
        return;
    }
    // Taken down before the callback, so a notice the program shows in reply under the same id
    // stays open.
    takeOpenNotice(id);
    noticeCountChosen(id);
}

void HeadlessBackend::clickNotice(int id) {
    if (!takeOpenNotice(id)) {
        problems.push_back("notice " + std::to_string(id) + " clicked while not shown");
        return;
    }
    noticeClicked(id);
}

int HeadlessBackend::runLater() {
    // The list is emptied first, so a task that schedules itself again runs once per call instead
    // of looping here.
    auto due = std::move(later);
    later.clear();
    for (auto& task : due) {
        task.second();
    }
    return static_cast<int>(due.size());
}

void HeadlessBackend::run() {
    // Tests drive the program themselves; a loop would never end.
}

void HeadlessBackend::processMessages() {
    ++processMessagesCalls;
    if (whileProcessingMessages) {
        const std::function<void()> meanwhile = std::move(whileProcessingMessages);
        // Cleared before the call, so a nested processMessages does not run the same hook again.
        whileProcessingMessages = nullptr;
        meanwhile();
    }
}

void HeadlessBackend::post(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(std::move(task));
    }
    m_postedArrived.notify_all();
}

bool HeadlessBackend::runPosted(std::size_t count) {
    std::vector<std::function<void()>> tasks;
    {
        std::unique_lock<std::mutex> lock(m_postedMutex);
        if (!m_postedArrived.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return m_posted.size() >= count; })) {
            return false;
        }
        // Takes everything posted, even beyond `count`; after a timeout the tasks stay queued.
        // They run outside the lock, so they may post in turn.
        tasks.swap(m_posted);
    }
    for (const auto& task : tasks) {
        task();
    }
    return true;
}

TModalResult HeadlessBackend::showMessageBox(const MessageBoxRequest& request) {
    if (whileBox) {
        const std::function<void()> meanwhile = std::move(whileBox);
        whileBox = nullptr;
        // The hook runs before an answer is taken: a box it opens gets the earlier answer and is
        // recorded first.
        meanwhile();
    }
    TModalResult answer = mrOk;
    if (!boxAnswers.empty()) {
        answer = boxAnswers.front();
        boxAnswers.pop_front();
    } else if (request.kind == MessageBoxRequest::Kind::Dialog) {
        problems.push_back("no answer scripted for: " + request.text);
        answer = mrCancel;
    }
    boxes.push_back({request, answer});
    return answer;
}

TMenuItem* HeadlessBackend::popupMenu(TPopupMenu& menu, TPoint at) {
    ShownMenu shown{menu.name(), at, {}};
    snapshot(menu.items(), 0, shown.items);
    menus.push_back(std::move(shown));
    // With no choice scripted the popup ends here, and whileMenuOpen is kept for a later one.
    if (menuChoices.empty()) {
        return nullptr;
    }
    std::string choice = menuChoices.front();
    menuChoices.pop_front();
    if (whileMenuOpen) {
        const std::function<void()> meanwhile = std::move(whileMenuOpen);
        whileMenuOpen = nullptr;
        m_menuOpen = true;
        m_menuClosed = false;
        meanwhile();
        m_menuOpen = false;
        // A menu closed from outside has still used up its scripted choice.
        if (m_menuClosed) {
            return nullptr;
        }
    }
    if (choice.empty()) {
        return nullptr;
    }
    // Looked up in the live menu, not the snapshot, so changes made by the hook count.
    TMenuItem* item = menu.items().find(choice);
    if (!item || !reachable(*item)) {
        problems.push_back("cannot choose " + choice + " in " + menu.name());
        return nullptr;
    }
    return item;
}

void HeadlessBackend::closePopupMenu() {
    ++popupCloses;
    // Without an open menu this leaves the flag false, so an early close cannot dismiss the next
    // popup.
    m_menuClosed = m_menuOpen;
}

void HeadlessBackend::cancelModal() {
    ++modalCancels;
    m_menuClosed = m_menuOpen;
}

void HeadlessBackend::addTrayIcon(const NOTIFYICONDATA& data) {
    ++trayAdds;
    trayIcon = data;
}

void HeadlessBackend::removeTrayIcon(const NOTIFYICONDATA&) {
    ++trayRemoves;
    trayIcon.reset();
}

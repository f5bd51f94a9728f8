/*
 * Plays the desktop's part for the program under test. Calls from the program are written into
 * public records, and calls from the test are turned into the signals a desktop would send, such
 * as trayPressed or noticeClicked. Menu choices and box answers are taken from the front of
 * queues, and a script that does not fit what is on screen adds a line to `problems`. Timers sit
 * in `later` and run only through runLater or advance, while tasks given to post wait in a locked
 * queue for runPosted. The dialog is one set of fields plus the texts of its number edits.
 */
#include "backends/headless/headless_backend.h"

#include <algorithm>
#include <chrono>

namespace {

// Walks the tree depth first, so an item is followed directly by its own submenu one level deeper.
// Hidden and disabled items are listed too, with their flags, so a test can check that they were
// not offered.
void snapshot(const MenuItem& item, int depth, std::vector<HeadlessBackend::MenuItemView>& out) {
    for (const auto& child : item.items()) {
        out.push_back({child->name(), child->caption(), depth, child->visible(), child->enabled(),
                       child->checked()});
        snapshot(*child, depth + 1, out);
    }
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

void HeadlessBackend::pressTray(TrayPress press) {
    if (!trayIcon) {
        problems.push_back("tray pressed while no icon is shown");
        return;
    }
    trayPressed(press);
}

void HeadlessBackend::hostChooses(MenuItem& item) {
    hostMenuChosen(item);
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
    // A notice shown again under the same id replaces the earlier one, so `openNotices` holds at
    // most one entry per id.
    takeOpenNotice(notice.id);
    shownNotices.push_back(notice);
    if (noticesUnavailable) {
        // Told from the loop, as a desktop's answer comes.
        const int id = notice.id;
        // The refusal arrives only when the test next runs its timers, after showNotice has
        // returned. The notice stays in `shownNotices` but never enters `openNotices`.
        callLater(0, [this, id] { noticeNotShown(id); });
        return;
    }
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
    // The notice leaves the screen before the program hears of the press, so a handler may show a
    // new one under the same id. `open` is invalid after the erase; only `id` is used from there
    // on.
    if (!open->stays) {
        takeOpenNotice(id);
    }
    noticeCountChosen(id);
}

void HeadlessBackend::clickNotice(int id) {
    const auto open = std::find_if(openNotices.begin(), openNotices.end(),
                                   [id](const Notice& notice) { return notice.id == id; });
    if (open == openNotices.end()) {
        problems.push_back("notice " + std::to_string(id) + " clicked while not shown");
        return;
    }
    if (!open->stays) {
        takeOpenNotice(id);
    }
    noticeClicked(id);
}

void HeadlessBackend::deliverRequest(const ChannelRequest& request,
                                     const std::function<void(const ChannelReply&)>& answer) {
    DispatchRequest(request, requestHandler(), answer, [this] { showYourself(); });
}

// --- the registration dialog ---------------------------------------------------------

void HeadlessBackend::setDialogLayout(const DialogLayout& layout) {
    // A new layout also hides the form, so pressButton is a script error until showDialog is
    // called again.
    m_layout = layout;
    formShowing = false;
}

void HeadlessBackend::showDialog(const RegistrationFields& fields, const std::string& focus) {
    m_fields = fields;
    // The number texts are rebuilt from the fields, which drops whatever was typed in an earlier
    // showing and did not count.
    m_numberTexts.clear();
    for (const DialogControl& row : m_layout.controls) {
        if (row.kind == ControlKind::Number) {
            m_numberTexts[row.name] = std::to_string(NumberOf(fields, row.field));
        }
    }
    formShowing = true;
    focused = focus;
}

RegistrationFields HeadlessBackend::readDialog() {
    return m_fields;
}

const DialogControl* HeadlessBackend::control(const std::string& name) const {
    const DialogControl* found = m_layout.find(name);
    if (!found) {
        // The const readers come through here as well, and a misspelt name in a test must still be
        // recorded; hence the cast. Callers then go on with an empty, zero or false result.
        const_cast<HeadlessBackend*>(this)->problems.push_back("no control " + name);
    }
    return found;
}

std::string HeadlessBackend::dialogText(const std::string& name) const {
    const DialogControl* row = control(name);
    if (!row) {
        return {};
    }
    switch (row->kind) {
        case ControlKind::Number:
            // The typed text wins over the stored number. With a range of 1 to 10 and a stored 5,
            // typing "50" makes this return "50" while dialogNumber still gives 5.
            return m_numberTexts.count(name) ? m_numberTexts.at(name)
                                             : std::to_string(NumberOf(m_fields, row->field));
        case ControlKind::Text:
        case ControlKind::Status:
        case ControlKind::Memo:
            return TextOf(m_fields, row->field);
        default:
            return CaptionWith(*row, m_fields);
    }
}

void HeadlessBackend::typeInto(const std::string& name, const std::string& text) {
    const DialogControl* row = control(name);
    if (!row) {
        return;
    }
    if (row->kind == ControlKind::Number) {
        m_numberTexts[name] = text;
        if (const auto value = WholeNumberIn(text, row->min, row->max)) {
            SetNumber(m_fields, row->field, *value);
        }
        return;
    }
    SetText(m_fields, row->field, text);
}

// Only filters the key and makes the choice that goes with typing; the edit's text is left alone,
// which is typeInto's work.
char HeadlessBackend::pressKey(const std::string& name, char key) {
    const DialogControl* row = control(name);
    if (!row || !TakesTyped(*row, static_cast<unsigned char>(key))) {
        return '\0';
    }
    // Character 8, the ASCII backspace, passes without making the choice, since it types nothing.
    if (key != 8 && !row->typingChooses.empty()) {
        check(row->typingChooses);
    }
    return key;
}

int HeadlessBackend::dialogNumber(const std::string& name) const {
    const DialogControl* row = control(name);
    return row ? NumberOf(m_fields, row->field) : 0;
}

void HeadlessBackend::stepTo(const std::string& name, int value) {
    const DialogControl* row = control(name);
    if (!row) {
        return;
    }
    // Stepping stops at the ends of the range: with 1 to 10, a value of 15 becomes 10. The text is
    // rewritten too, so it replaces typed text that did not count.
    value = std::clamp(value, row->min, row->max);
    SetNumber(m_fields, row->field, value);
    m_numberTexts[name] = std::to_string(value);
}

bool HeadlessBackend::dialogChecked(const std::string& name) const {
    const DialogControl* row = control(name);
    return row && Checked(*row, m_fields);
}

void HeadlessBackend::check(const std::string& name) {
    const DialogControl* row = control(name);
    if (row && row->kind == ControlKind::Choice) {
        SetChoice(m_fields, row->field, row->choice);
    } else if (row && row->kind == ControlKind::Check) {
        SetFlag(m_fields, row->field, row->choice, !FlagOf(m_fields, row->field, row->choice));
    }
}

bool HeadlessBackend::dialogTabStop(const std::string& name) const {
    const DialogControl* row = control(name);
    return row && TabStopWith(*row, m_fields);
}

bool HeadlessBackend::dialogShown(const std::string& name) const {
    const DialogControl* row = control(name);
    return row && ShownWith(*row, m_fields);
}

std::string HeadlessBackend::dialogCaption(const std::string& name) const {
    const DialogControl* row = control(name);
    return row ? CaptionWith(*row, m_fields) : std::string();
}

void HeadlessBackend::pressButton(DialogButton button) {
    if (!formShowing) {
        problems.push_back("a button pressed while the form is hidden");
        return;
    }
    dialogButtonPressed(button);
}

// --- the loop ------------------------------------------------------------------------

int HeadlessBackend::callLater(int milliseconds, std::function<void()> task) {
    const int id = m_nextTimer++;
    // A negative delay is due at once, though `delay` keeps the number as given. At time 200, a
    // delay of 50 falls due at 250.
    later.push_back({milliseconds, std::move(task), id, m_now + std::max(milliseconds, 0)});
    return id;
}

void HeadlessBackend::cancelLater(int timer) {
    later.erase(std::remove_if(later.begin(), later.end(),
                               [timer](const Timer& t) { return t.id == timer; }),
                later.end());
}

// Ids are collected first because a task may add or cancel timers, which would invalidate
// iterators into `later`. A timer added by a task waits for the next call, even with a delay of 0.
// The clock does not move here.
int HeadlessBackend::runLater() {
    std::vector<int> due;
    for (const Timer& timer : later) {
        if (timer.due <= m_now) {
            due.push_back(timer.id);
        }
    }
    int ran = 0;
    for (const int id : due) {
        // A task may have cancelled one that was due too.
        const auto found =
            std::find_if(later.begin(), later.end(), [id](const Timer& t) { return t.id == id; });
        if (found == later.end()) {
            continue;
        }
        // Moved out and erased before the call, so the task is no longer listed while it runs and
        // may change `later` freely.
        const std::function<void()> task = std::move(found->task);
        later.erase(found);
        task();
        ++ran;
    }
    return ran;
}

void HeadlessBackend::advance(std::int64_t milliseconds) {
    const std::int64_t until = m_now + milliseconds;
    for (;;) {
        // Searched afresh each round, since the last task may have added an earlier timer. Among
        // equal due times min_element gives the first, so they run in the order they were added.
        const auto next =
            std::min_element(later.begin(), later.end(),
                             [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == later.end() || next->due > until) {
            break;
        }
        // The clock stands at the timer's due time while its task runs, so a delay asked for
        // inside counts from there. In advance(100) from 0, a task due at 50 that asks for another
        // 50 runs at 50 and again at 100.
        m_now = std::max(m_now, next->due);
        const std::function<void()> task = std::move(next->task);
        later.erase(next);
        task();
    }
    m_now = until;
}

void HeadlessBackend::run() {
    // Tests drive the program themselves; a loop would never end.
}

void HeadlessBackend::processMessages() {
    ++processMessagesCalls;
    if (whileProcessingMessages) {
        // Taken out and cleared before it runs, so it runs once even if it leads back here, and it
        // may set a hook for the next time.
        const std::function<void()> meanwhile = std::move(whileProcessingMessages);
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
        // Gives up after 20 seconds and leaves the queue as it was, so a later call can still run
        // what arrived.
        if (!m_postedArrived.wait_for(lock, std::chrono::seconds(20),
                                      [&] { return m_posted.size() >= count; })) {
            return false;
        }
        // Takes everything posted, which may be more than `count`. The tasks run after the lock is
        // released, so one of them may post again; that task waits for the next call.
        tasks.swap(m_posted);
    }
    for (const auto& task : tasks) {
        task();
    }
    return true;
}

BoxAnswer HeadlessBackend::showMessageBox(const MessageBoxRequest& request) {
    // The hook comes before the answer is taken: a box opened inside it uses up the first scripted
    // answer and is recorded ahead of this one.
    if (whileBox) {
        const std::function<void()> meanwhile = std::move(whileBox);
        whileBox = nullptr;
        meanwhile();
    }
    BoxAnswer answer = BoxAnswer::Ok;
    if (!boxAnswers.empty()) {
        answer = boxAnswers.front();
        boxAnswers.pop_front();
    } else if (request.kind == MessageBoxRequest::Kind::Question) {
        problems.push_back("no answer scripted for: " + request.text);
        answer = BoxAnswer::Cancel;
    }
    boxes.push_back({request, answer});
    return answer;
}

MenuItem* HeadlessBackend::popupMenu(PopupMenu& menu, ScreenPoint at) {
    ShownMenu shown{menu.name(), at, {}};
    snapshot(menu.items(), 0, shown.items);
    menus.push_back(std::move(shown));
    // With no choice scripted the menu counts as dismissed, and `whileMenuOpen` is kept for a
    // later popup. A test that wants the hook to run must script a choice, if only "".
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
        // A menu closed from outside chooses nothing, yet its scripted choice is used up.
        if (m_menuClosed) {
            return nullptr;
        }
    }
    if (choice.empty()) {
        return nullptr;
    }
    // Looked up after the hook, so the item is judged by the menu's state now and not by the
    // recorded snapshot.
    MenuItem* item = menu.items().find(choice);
    if (!item || !ChoosableIn(*item, menu)) {
        problems.push_back("cannot choose " + choice + " in " + menu.name());
        return nullptr;
    }
    return item;
}

void HeadlessBackend::closePopupMenu() {
    ++popupCloses;
    // Takes effect only while `whileMenuOpen` runs; a close with no menu open is counted but does
    // not touch the next popup.
    m_menuClosed = m_menuOpen;
}

void HeadlessBackend::cancelModal() {
    ++modalCancels;
    m_menuClosed = m_menuOpen;
}

void HeadlessBackend::showTrayIcon(const TrayIcon& icon) {
    ++trayAdds;
    trayIcon = icon;
}

void HeadlessBackend::updateTrayIcon(const TrayIcon& icon) {
    if (trayIcon) {
        trayIcon = icon;
    }
    ++trayIconUpdates;
}

void HeadlessBackend::hideTrayIcon() {
    ++trayRemoves;
    trayIcon.reset();
}
